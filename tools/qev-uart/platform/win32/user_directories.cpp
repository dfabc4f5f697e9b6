#include "platform/user_directories.h"

#include "core/unicode.h"

#include <windows.h>

namespace host {

std::optional<XdgDirectory> FindUserDirectory(UserDirectory which) {
    // What stays on this machine, and what roams with the user.
    const wchar_t* variable = which == UserDirectory::State ? L"LOCALAPPDATA" : L"APPDATA";
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(variable, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return XdgDirectory{Utf16ToUtf8(WideView(folder, length)), {"qev-uart"}};
}

}  // namespace host
