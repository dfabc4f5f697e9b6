// What Microsoft's UCRT headers declare and wine's C headers (the MSVC-ABI environment's) lack,
// though ucrtbase exports it and the MSVC STL calls it; read before every source of the
// MSVC-ABI build (msvc-abi-clang-cl.cmake).
#pragma once

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// <fstream>: std::basic_filebuf works inside the C stream's own buffer.
_ACRTIMP errno_t __cdecl _get_stream_buffer_pointers(FILE* stream, char*** base, char*** pointer, int** count);

#ifdef __cplusplus
}
#endif
