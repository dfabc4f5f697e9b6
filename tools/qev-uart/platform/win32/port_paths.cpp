// COM names are compared by name (ignoring case) already; the last listing is kept in the
// user's local application data.
#include "platform/ports.h"

#include "core/unicode.h"

#include <cstdio>
#include <utility>
#include <windows.h>

namespace host {
namespace {

// Keeps the listed paths in a text file, one to a line, under the folder that LOCALAPPDATA names.
// Reading and writing both take the file's path from RecordPath() and stop early when it gives
// none. A write fills a second file and then moves it over the first, so a failed write leaves the
// earlier list in place.
std::optional<std::wstring> RecordPath() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    // A buffer too small gives the size needed instead of the length copied, hence the upper
    // check.
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::wstring(folder, length) + L"\\qev-uart-listing";
}

}  // namespace

const char* const kListingRecordPlace = "%LOCALAPPDATA%";

bool SameDevice(const std::string&, const std::string&) { return false; }

// A Windows pseudo console is no device a path names.
bool IsPseudoTerminal(const std::string&) { return false; }

ListingRecord ReadListingRecord() {
    ListingRecord record;
    const std::optional<std::wstring> path = RecordPath();
    if (!path) return record;
    record.kept = true;
    FILE* in = _wfopen(path->c_str(), L"rb");
    if (in == nullptr) return record;
    std::vector<std::string> paths;
    std::string line;
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
        // A path counts only once its line feed is read: "COM3\nCO" gives COM3 alone.
        if (c == '\n') {
            paths.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    std::fclose(in);
    record.paths = std::move(paths);
    return record;
}

void WriteListingRecord(const std::vector<std::string>& paths) {
    const std::optional<std::wstring> path = RecordPath();
    if (!path) return;
    const std::wstring aside = *path + L".new";
    FILE* out = _wfopen(aside.c_str(), L"wb");
    if (out == nullptr) return;
    bool good = true;
    for (const std::string& p : paths) good = good && std::fprintf(out, "%s\n", p.c_str()) >= 0;
    // fclose() stands first so that it runs even after a failed write; it also reports buffered
    // text that could not be flushed.
    good = std::fclose(out) == 0 && good;
    if (!good || MoveFileExW(aside.c_str(), path->c_str(), MOVEFILE_REPLACE_EXISTING) == 0) _wremove(aside.c_str());
}

}  // namespace host
