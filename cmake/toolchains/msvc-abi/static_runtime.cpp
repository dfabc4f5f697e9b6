// The parts of the C++ runtime that MSVC's msvcprt.lib holds as code rather than as imports
// of msvcp140.dll, which the MSVC-ABI environment's msvcprt.lib lacks; built over what wine's
// msvcp140 exports. Linked into the MSVC-ABI builds only (cmake/toolchains).
#include <xfacet>
#include <xthreads.h>

extern "C" {
__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
// The absolute wait of the STL before the relative one came, on the system clock.
__declspec(dllimport) int __cdecl _Cnd_timedwait(_Cnd_t, _Mtx_t, const _timespec64* until);
__declspec(dllimport) long long __cdecl _Xtime_get_ticks();  // 100 ns units since 1970

void __stdcall _Thrd_sleep_for(unsigned long milliseconds) noexcept { Sleep(milliseconds); }

_Thrd_result __stdcall _Cnd_timedwait_for_unchecked(_Cnd_t condition, _Mtx_t mutex,
                                                    unsigned int milliseconds) noexcept {
    const long long ticks = _Xtime_get_ticks() + static_cast<long long>(milliseconds) * 10000;
    const _timespec64 until{ticks / 10000000, static_cast<long>(ticks % 10000000 * 100)};
    return static_cast<_Thrd_result>(_Cnd_timedwait(condition, mutex, &until));
}
}

namespace std {
// MSVC's list deletes the registered facets at exit; here they live until the process ends.
extern "C++" void __cdecl _Facet_Register(_Facet_base*) {}
}  // namespace std
