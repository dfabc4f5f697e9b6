// Stand-in for one difference of the Windows SDK's <windows.h> that mingw-w64's hides: the
// SDK defines function-like min and max macros, which turn every later `std::min(a, b)` and
// `numeric_limits<T>::max()` into a compile error. mingw-w64 defines them only for C, and its
// libstdc++ defines NOMINMAX in every standard header, so a cross build never meets them.
//
// The guard build puts this folder first on the include path. The standard library is read
// whole before the macros exist, because MSVC's own headers are written to survive them and
// libstdc++'s are not; what is left to fail is this project's code. The macros are defined
// whatever NOMINMAX says: the library must compile under them, and a host that has them must
// be able to include the public header.
#pragma once

#include_next <windows.h>

#include <bits/stdc++.h>

#undef min
#undef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#define min(a, b) (((a) < (b)) ? (a) : (b))
