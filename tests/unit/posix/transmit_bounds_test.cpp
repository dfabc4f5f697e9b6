// What a write reads of the caller's text, shown with a page the process may not touch right
// behind it (mmap and mprotect: the library code is the same on every platform).
#include "QEV_SDK_Uart.h"

#include "../unit_fixture.h"
#include "fake_platform/fake_platform.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::Narrow;
using testsupport::RaisedBy;
using testsupport::Units;
using testsupport::WithOpenPort;

// Units that end exactly where an inaccessible page begins: reading one unit further faults.
class GuardedText {
public:
    explicit GuardedText(const WString& units) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        size_ = ((units.size() * sizeof(WCHAR) + page - 1) / page + 1) * page;
        void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<unsigned char*>(base);
        unsigned char* guard = base_ + size_ - page;
        if (mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
        text_ = reinterpret_cast<WCHAR*>(guard) - units.size();
        std::copy(units.begin(), units.end(), text_);
    }
    ~GuardedText() { munmap(base_, size_); }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    const WCHAR* Get() const { return text_; }

private:
    std::size_t size_;
    unsigned char* base_;
    WCHAR* text_;
};

// Runs `check` in a child process, so that a touch of a guard page fails this test alone.
// `check` returns what went wrong, or nothing.
void ExpectCleanRun(const std::function<std::string()>& check) {
    EXPECT_EXIT(
        {
            const std::string failure = check();
            std::fputs(failure.c_str(), stderr);
            std::_Exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(WriteDeathTest, NeverReadsTheUnitBehindTheText) {
    for (std::size_t count : {std::size_t{1}, std::size_t{1023}}) {
        SCOPED_TRACE(count);
        ExpectCleanRun([count] {
            HANDLE port;
            testsupport::State& os = WithOpenPort(port);
            const WString units = Units(count);
            const GuardedText text(units);
            std::int32_t status = 7;
            QEV_UART_Write(port, text.Get(), static_cast<std::int32_t>(count), &status);
            if (os.sent != std::vector<std::string>{Narrow(units)}) return std::string("the text was not sent whole");
            return std::string(status == 0 ? "" : "status not 0");
        });
    }
}

TEST(WriteDeathTest, CountsOutsideTheLimitRaiseBeforeAnythingIsRead) {
    struct Case {
        std::int32_t count;
        WString message;
    };
    const Case cases[] = {
        {-1, QEV_W("Text to send has an invalid length. (count = -1, limit = 1023)")},
        {1024, QEV_W("Text to send has an invalid length. (count = 1024, limit = 1023)")},
        {INT_MAX, QEV_W("Text to send has an invalid length. (count = 2147483647, limit = 1023)")},
        {INT_MIN, QEV_W("Text to send has an invalid length. (count = -2147483648, limit = 1023)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ExpectCleanRun([&c] {
            HANDLE port;
            testsupport::State& os = WithOpenPort(port);
            const GuardedText text(QEV_W(""));  // the text itself lies on the guard page
            std::int32_t status = 7;
            const WString raised = RaisedBy([&] { QEV_UART_Write(port, text.Get(), c.count, &status); });
            if (raised != c.message) return "raised " + testsupport::Utf8(raised);
            if (!os.journal.empty()) return "called " + os.journal.front();
            return std::string(status == 7 ? "" : "status written");
        });
    }
}

}  // namespace
