// The test host of the wine suite: links the DLL through its import library, as a host does,
// and runs one scenario. usage: qev-wine-host SCENARIO RESULT-FILE [ARGUMENTS]
#include "scenarios.h"

#include <cwchar>

namespace {

using Scenario = int (*)(testsupport::Report&, const testsupport::Arguments&);

struct Entry {
    const wchar_t* name;
    Scenario run;
};

const Entry kScenarios[] = {
    {L"exchange", testsupport::Exchange},
    {L"open-close", testsupport::OpenAndClose},
    {L"raise-from-stub", testsupport::RaiseFromStubEnumeration},
    {L"raise-from-listing", testsupport::RaiseFromListing},
    {L"raise-on-invalid-handle", testsupport::RaiseOnInvalidHandle},
    {L"raise-without-console", testsupport::RaiseWithoutConsole},
    {L"cancel-read", testsupport::CancelWaitingRead},
    {L"close-during-read", testsupport::CloseDuringRead},
    {L"open-twice", testsupport::OpenTwice},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return testsupport::kUsage;
    for (const Entry& entry : kScenarios) {
        if (std::wcscmp(entry.name, argv[1]) != 0) continue;
        testsupport::Report report(argv[2]);
        const int code = entry.run(report, testsupport::Arguments(argv + 3, argv + argc));
        std::fflush(nullptr);
        return code;
    }
    return testsupport::kUsage;
}
