// Loading, unloading and loading the shipped library again starts from an empty port table.
#include "library_fixture.h"

#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gmock/gmock.h>

#include <dlfcn.h>

namespace {

using testsupport::ChildConsole;
using testsupport::RunChild;
using testsupport::WithoutCarriageReturns;

using OpenFn = HANDLE (*)(std::int32_t, const QEV_UART_PARAMS*, std::int32_t*);
using ListFn = void (*)(std::int32_t*);
using CloseFn = std::int32_t (*)(HANDLE, std::int32_t*);

TEST(LoadUnload, AReloadedLibraryStartsWithAnEmptyPortTable) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    testsupport::PtyPair device;
    testsupport::SysfsTree tree;
    testsupport::DevNode node;
    node.target = device.slavePath();
    tree.addUsbSerial("ttyUSB0", {}, 0, node);
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!testsupport::EnterPrivateSystem(tree)) return 10;
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        for (int load = 1; load <= 2; ++load) {
            void* library = ::dlopen(QEV_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) return 11;
            auto list = reinterpret_cast<ListFn>(::dlsym(library, "QEV_UART_List"));
            auto open = reinterpret_cast<OpenFn>(::dlsym(library, "QEV_UART_Open"));
            auto close = reinterpret_cast<CloseFn>(::dlsym(library, "QEV_UART_Close"));
            if (load == 1) {
                list(&status);  // table: A
                HANDLE port = open(2, &params, &status);  // table: A, A; opens the second
                close(port, &status);
            } else {
                open(3, &params, &status);  // a fresh table holds one entry after its enumeration
                std::printf("status %d\n", status);
            }
            if (::dlclose(library) != 0) return 12;
        }
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(WithoutCarriageReturns(run.output),
                testing::EndsWith("ParamMask.BaudSet 0 :: Dcb.BaudRate : 0\n\nInvalid Port Number provided\nstatus 1\n"));
}

}  // namespace
