// The DLL's entry point. The port table needs no set-up; its destruction at unload is
// registered by the runtime's static initialisation, which runs before this.
#include "platform/types.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    // Nothing here reacts to threads, so the loader need not call in for each one. That holds
    // for the C runtime too only because it is the DLL one (msvcrt, or MSVC's with /MD): a
    // statically linked MSVC runtime needs the thread notifications.
    if (reason == DLL_PROCESS_ATTACH) ::DisableThreadLibraryCalls(module);
    return TRUE;
}
