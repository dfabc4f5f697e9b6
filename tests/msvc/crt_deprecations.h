// Stand-in for MSVC's C runtime, which marks standard C functions deprecated in favour of its
// own _s forms (warning C4996, an error under /WX) unless _CRT_SECURE_NO_WARNINGS is defined.
// mingw-w64's runtime marks none of them. Force-included into every file of the guard build,
// so a use of one of these without the definition fails here as it would under cl.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wchar.h>

#ifndef _CRT_SECURE_NO_WARNINGS
#define QEV_CRT_DEPRECATED(alternative) \
    __attribute__((deprecated("MSVC's runtime deprecates this (C4996); it offers " alternative)))
extern "C" {
QEV_CRT_DEPRECATED("fopen_s") _CRTIMP FILE* __cdecl fopen(const char*, const char*);
QEV_CRT_DEPRECATED("freopen_s") _CRTIMP FILE* __cdecl freopen(const char*, const char*, FILE*);
QEV_CRT_DEPRECATED("_wfopen_s") _CRTIMP FILE* __cdecl _wfopen(const wchar_t*, const wchar_t*);
QEV_CRT_DEPRECATED("strerror_s") _CRTIMP char* __cdecl strerror(int);
QEV_CRT_DEPRECATED("_dupenv_s") _CRTIMP char* __cdecl getenv(const char*);
QEV_CRT_DEPRECATED("strcpy_s") _CRTIMP char* __cdecl strcpy(char*, const char*);
QEV_CRT_DEPRECATED("strcat_s") _CRTIMP char* __cdecl strcat(char*, const char*);
QEV_CRT_DEPRECATED("strncpy_s") _CRTIMP char* __cdecl strncpy(char*, const char*, size_t);
QEV_CRT_DEPRECATED("strtok_s") _CRTIMP char* __cdecl strtok(char*, const char*);
QEV_CRT_DEPRECATED("wcscpy_s") _CRTIMP wchar_t* __cdecl wcscpy(wchar_t*, const wchar_t*);
QEV_CRT_DEPRECATED("wcsncpy_s") _CRTIMP wchar_t* __cdecl wcsncpy(wchar_t*, const wchar_t*, size_t);
QEV_CRT_DEPRECATED("mbstowcs_s") _CRTIMP size_t __cdecl mbstowcs(wchar_t*, const char*, size_t);
QEV_CRT_DEPRECATED("wcstombs_s") _CRTIMP size_t __cdecl wcstombs(char*, const wchar_t*, size_t);
}
#undef QEV_CRT_DEPRECATED
#endif
