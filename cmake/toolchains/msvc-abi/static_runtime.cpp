// The parts of the C++ runtime that MSVC's msvcprt.lib holds as code rather than as imports
// of msvcp140.dll, which the MSVC-ABI environment's msvcprt.lib lacks; built over what wine's
// msvcp140 exports. Linked into the MSVC-ABI builds only (cmake/toolchains).
#include <cctype>
#include <cwctype>
#include <new>
#include <string>
#include <xfacet>
#include <xlocinfo>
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

// std::regex_traits::transform_primary: the collation's sort key of the text folded to lower
// case, the size it needs returned (the caller grows its buffer to it and asks again), or -1.
namespace {
template <class Char, class Fold, class Transform>
size_t TransformPrimary(Char* first1, Char* last1, const Char* first2, const Char* last2, const _Collvec* collation,
                        Fold fold, Transform transform) noexcept {
    try {
        std::basic_string<Char> folded(first2, last2);
        for (Char& c : folded) c = fold(c);
        return transform(first1, last1, folded.data(), folded.data() + folded.size(), collation);
    } catch (const std::bad_alloc&) {
        return static_cast<size_t>(-1);
    }
}
}  // namespace

extern "C" {
size_t __stdcall __std_regex_transform_primary_char(char* first1, char* last1, const char* first2, const char* last2,
                                                    const _Collvec* collation) noexcept {
    return TransformPrimary(
        first1, last1, first2, last2, collation,
        [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }, _Strxfrm);
}

size_t __stdcall __std_regex_transform_primary_wchar_t(wchar_t* first1, wchar_t* last1, const wchar_t* first2,
                                                       const wchar_t* last2, const _Collvec* collation) noexcept {
    return TransformPrimary(
        first1, last1, first2, last2, collation, [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); },
        _Wcsxfrm);
}
}

namespace std {
// MSVC's list deletes the registered facets at exit; here they live until the process ends.
extern "C++" void __cdecl _Facet_Register(_Facet_base*) {}
}  // namespace std
