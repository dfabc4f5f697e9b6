// What GoogleTest's sources take from Microsoft's C runtime headers and the MSVC-ABI
// environment's (wine's) lack; read before each of those sources (tests/CMakeLists.txt).
#pragma once

#include <crtdbg.h>
#include <stdlib.h>
#include <time.h>

// wine's <excpt.h> names the compiler's intrinsic only when asked for compiler exceptions.
#define GetExceptionCode _exception_code

// <crtdbg.h>'s report file, as the release runtime has it (reports go nowhere), and the
// debug runtime's flags (the debug configuration only compiles).
#define _CRTDBG_FILE_STDERR ((void*)-5)
#define _CrtSetReportFile(type, file) ((void*)0)
#define _CRTDBG_MODE_FILE 0x1
#define _CRTDBG_MODE_DEBUG 0x2
#define _CRTDBG_REPORT_FLAG -1
#define _CRTDBG_ALLOC_MEM_DF 0x01

extern "C" _ACRTIMP unsigned int __cdecl _set_abort_behavior(unsigned int flags, unsigned int mask);

inline errno_t localtime_s(struct tm* out, const time_t* seconds) { return _localtime64_s(out, seconds); }
