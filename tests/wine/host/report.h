// The result file of one scenario: a line per check, read by the suite when a scenario fails.
// The exit code carries the verdict.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

// Exit codes the suite tells apart.
constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// The platform answered as wine 8 is known to, not as Windows does; the library itself behaved
// as it should for that answer. Not 3, the code abort() ends a process with, so that a raise
// that nothing catches (std::terminate) is never taken for it.
constexpr int kWineDifference = 4;

class Report {
public:
    explicit Report(const wchar_t* path);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Records one check; returns ok so a scenario can stop at a failure it cannot go past.
    bool Check(bool ok, const std::string& what);
    void Note(const std::string& text);

    int ExitCode() const { return failed_ ? kFailed : kPassed; }

private:
    std::FILE* file_;
    bool failed_ = false;
};

// UTF-8 of a wide text, for the result file.
std::string Utf8(const std::wstring& text);

}  // namespace testsupport
