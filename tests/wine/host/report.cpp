/*
 * Writes a scenario's checks as lines of text and keeps a failure flag that, once set, stays set;
 * the verdict holds even when the file could not be opened.
 */
#include "report.h"

#include <windows.h>

namespace testsupport {

Report::Report(const wchar_t* path) : file_(_wfopen(path, L"w")) {}

Report::~Report() {
    if (file_ != nullptr) std::fclose(file_);
}

bool Report::Check(bool ok, const std::string& what) {
    if (!ok) failed_ = true;
    Note((ok ? "ok: " : "FAILED: ") + what);
    return ok;
}

void Report::Note(const std::string& text) {
    if (file_ == nullptr) return;
    std::fputs((text + "\n").c_str(), file_);
    // Flushed after each line, so what was noted before an abort or a kill is already out of the
    // process's buffer.
    std::fflush(file_);
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace testsupport
