// What GoogleTest's sources take from Microsoft's C runtime headers and the MSVC-ABI
// environment's (wine's) lack; read before each of those sources (tests/CMakeLists.txt).
#pragma once

#include <crtdbg.h>
#include <stdlib.h>
#include <time.h>

// wine's <excpt.h> names the compiler's intrinsic only when asked for compiler exceptions.
#define GetExceptionCode _exception_code

// The release runtime's forms: reports go nowhere, as MSVC's <crtdbg.h> has it without _DEBUG.
#define _CRTDBG_FILE_STDERR ((void*)-5)
#define _CrtSetReportFile(type, file) ((void*)0)

extern "C" _ACRTIMP unsigned int __cdecl _set_abort_behavior(unsigned int flags, unsigned int mask);

inline errno_t localtime_s(struct tm* out, const time_t* seconds) { return _localtime64_s(out, seconds); }
