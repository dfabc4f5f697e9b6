#!/bin/bash
# The DLL's export table holds exactly the six undecorated functions and what the exported
# class wexception brings with it, and the DLL and the host program import system DLLs only
# (the C++ runtime is linked in statically).
# usage: check_exports.sh OBJDUMP QEV_SDK_Uart.dll qev-uart.exe
set -euo pipefail
objdump=$1 dll=$2 exe=$3

expected_exports=$(sort <<'EOF_EXPORTS'
QEV_UART_Close
QEV_UART_List
QEV_UART_Open
QEV_UART_Read
QEV_UART_Write
QEV_Uart_GetLibraryVersion
_ZN10wexceptionC1EPKwSt16initializer_listIN8qev_uart9FormatArgEE
_ZN10wexceptionC2EPKwSt16initializer_listIN8qev_uart9FormatArgEE
_ZN10wexceptionC1ERKS_
_ZN10wexceptionC2ERKS_
_ZN10wexceptionaSERKS_
_ZN10wexceptionD0Ev
_ZN10wexceptionD1Ev
_ZN10wexceptionD2Ev
_ZNK10wexception4whatEv
_ZTI10wexception
_ZTV10wexception
EOF_EXPORTS
)
# Of wexception, in order: the constructor from a format and its arguments (which the
# header's template constructor calls), the copy constructor (a handler that takes the
# exception by value), copy assignment, the destructors (deleting, complete, base), what(),
# the type information that a host's catch clause matches, and the virtual table.

expected_imports=$(printf '%s\n' CFGMGR32.dll KERNEL32.dll msvcrt.dll)

exports() {
    "$objdump" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort
}
imports() {
    "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p' | sort -u
}

failed=0
if ! diff <(echo "$expected_exports") <(exports "$dll") >/dev/null; then
    echo "FAILED: the export table of $dll differs (< expected, > found):"
    diff <(echo "$expected_exports") <(exports "$dll") || true
    failed=1
fi
if ! diff <(echo "$expected_imports") <(imports "$dll") >/dev/null; then
    echo "FAILED: $dll should import cfgmgr32, kernel32 and msvcrt only; it imports:"
    imports "$dll"
    failed=1
fi
# The mingw-w64 runtime DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) are not on a
# Windows machine; a program that needs one does not start there.
if imports "$exe" | grep -i '^lib'; then
    echo "FAILED: $exe imports the mingw-w64 runtime DLLs above"
    failed=1
fi
(( failed == 0 )) && echo "export table: the six functions and wexception; imports: system DLLs only"
exit $failed
