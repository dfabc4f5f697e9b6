#!/bin/bash
# What the MSVC-ABI environment lacks for this project's programs, made into its LIB_DIR:
#   setupapi.lib, shell32.lib   import libraries of system DLLs qev-uart links, made from the
#                               names mingw-w64's import libraries list (Windows' own)
#   qev_msvc_abi_additions.lib  linked into every program and DLL (/defaultlib): the static
#                               part of the C++ runtime (static_runtime.cpp) and the C++
#                               names under which wine's <eh.h> declares ucrtbase's terminate
#   msvcrt.lib                  made again with the TLS directory's start where MSVC's is
#                               (below)
# usage: additions.sh ENV_DIR LIB_DIR CL...   (ENV_DIR: the environment's own folder; CL: its
#                                             compiler command)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
env=$1 lib=$2
shift 2
work=$lib/qev-additions
rm -rf "$work" && mkdir -p "$work"

for name in setupapi shell32; do
    def="$work/$name.def"
    { echo "LIBRARY ${name^^}.dll"; echo "EXPORTS"
      llvm-nm-22 "/usr/x86_64-w64-mingw32/lib/lib$name.a" 2>/dev/null |
          awk '$2 == "I" && $3 ~ /^__imp_/ { sub(/^__imp_/, "", $3); print "  " $3 }' | sort -u; } >"$def"
    grep -q '^  ' "$def"
    llvm-dlltool-22 -m i386:x86-64 -d "$def" -l "$lib/$name.lib"
done

# wine's <eh.h> declares terminate outside extern "C", so a call to it (std::thread's
# destructor makes one) imports a C++ name; "==" imports ucrtbase's own under it.
printf 'LIBRARY ucrtbase.dll\nEXPORTS\n  ?terminate@@YAXXZ == terminate\n' >"$work/ucrtbase_cxx.def"
llvm-dlltool-22 -m i386:x86-64 -d "$work/ucrtbase_cxx.def" -l "$work/ucrtbase_cxx.lib"

"$@" /nologo /c /std:c++17 /EHs /MD /O2 /Zl /W4 /WX /Fo"$work/static_runtime.obj" -- "$here/static_runtime.cpp"
llvm-lib-22 /nologo /out:"$lib/qev_msvc_abi_additions.lib" "$work/static_runtime.obj" "$work/ucrtbase_cxx.lib"

# The runtime glue's TLS directory starts its template at .tls$AAA, after the .tls$ section
# that holds every __declspec(thread) variable, so each thread's block starts zeroed rather
# than from the initial values: the thread-safe statics' epoch reads 0, not INT_MIN, and a
# function-local static first used in a program's global initializer is taken as built
# before it is. MSVC's own starts it in .tls, before all of them.
objects=$lib/../runtime-obj
grep -q '^__declspec(allocate(".tls\$AAA")) char _tls_start = 0;$' "$env/runtime/common.cpp"
sed 's/^__declspec(allocate(".tls\$AAA")) char _tls_start = 0;$/#pragma section(".tls", long, read, write)\n__declspec(allocate(".tls")) char _tls_start = 0;/' \
    "$env/runtime/common.cpp" >"$work/common.cpp"
"$@" /nologo /c /std:c++17 /EHs /MD /O2 /GS- /Zl /Fo"$objects/common.obj" -- "$work/common.cpp"
llvm-lib-22 /nologo /out:"$lib/msvcrt.lib" "$objects/common.obj" "$objects/chkstk.obj" "$objects/dll.obj" \
    "$objects/exe_main.obj" "$objects/exe_wmain.obj" "$objects/vcruntime140.lib" "$objects/ucrtbase.lib"
