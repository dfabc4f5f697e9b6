// The test host of the wine suite: links the DLL through its import library, as a host does,
// and runs one scenario. usage: qev-wine-host SCENARIO RESULT-FILE [ARGUMENTS]
#include "scenarios.h"

#include <cwchar>

namespace {

using Scenario = int (*)(wine_host::Report&, const wine_host::Arguments&);

struct Entry {
    const wchar_t* name;
    Scenario run;
};

const Entry kScenarios[] = {
    {L"exchange", wine_host::Exchange},
    {L"open-close", wine_host::OpenAndClose},
    {L"raise-from-stub", wine_host::RaiseFromStubEnumeration},
    {L"raise-on-invalid-handle", wine_host::RaiseOnInvalidHandle},
    {L"raise-without-console", wine_host::RaiseWithoutConsole},
    {L"cancel-read", wine_host::CancelWaitingRead},
    {L"close-during-read", wine_host::CloseDuringRead},
    {L"open-twice", wine_host::OpenTwice},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return wine_host::kUsage;
    for (const Entry& entry : kScenarios) {
        if (std::wcscmp(entry.name, argv[1]) != 0) continue;
        wine_host::Report report(argv[2]);
        const int code = entry.run(report, wine_host::Arguments(argv + 3, argv + argc));
        std::fflush(nullptr);
        return code;
    }
    return wine_host::kUsage;
}
