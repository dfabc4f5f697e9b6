// Code page conversions, straight from the system.
#include "platform/api.h"

namespace platform {

// A return of 0 signals failure. Input is counted in bytes and output in WCHARs.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteCount, WCHAR* wide,
                        int wideCount) {
    return ::MultiByteToWideChar(codePage, flags, multiByte, multiByteCount, wide, wideCount);
}

// For CP_UTF8 the system requires defaultChar and usedDefaultChar to be null; otherwise the call
// fails.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount, char* multiByte,
                        int multiByteCount, const char* defaultChar, BOOL* usedDefaultChar) {
    return ::WideCharToMultiByte(codePage, flags, wide, wideCount, multiByte, multiByteCount, defaultChar,
                                 usedDefaultChar);
}

}  // namespace platform
