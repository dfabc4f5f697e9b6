# The MSVC-built DLL's export table and runtime: exactly the header's six functions,
# undecorated, beside them only the members of the exported class wexception (with the four a
# host cannot do without), and the C++ runtime as a DLL, since the host's vector and the
# exception share its heap. The listings are dumpbin's (cl's build) or llvm-readobj's
# (clang-cl's, the msvc-abi preset).
#
# usage: cmake -DDUMPBIN=dumpbin.exe -DDLL=QEV_SDK_Uart.dll -P check_exports.cmake
#    or: cmake -DREADOBJ=llvm-readobj -DDLL=QEV_SDK_Uart.dll -P check_exports.cmake
#    or: cmake -DEXPORTS=listing.txt -DDEPENDENTS=listing.txt -P check_exports.cmake
#        (saved output of `dumpbin /exports` and `dumpbin /dependents`)
#    or: cmake -DREADOBJ_LISTING=listing.txt -P check_exports.cmake
#        (saved output of `llvm-readobj --coff-exports --coff-imports`)
cmake_minimum_required(VERSION 3.25)

function(lines_of text out)
    string(REPLACE "\r" "" text "${text}")
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(run_tool out)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command} failed (${rc})")
    endif()
    lines_of("${text}" lines)
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# exports: the exported names; dependents: the imported DLLs, each line "    NAME.dll".
if(DEFINED READOBJ OR DEFINED READOBJ_LISTING)
    if(DEFINED READOBJ)
        run_tool(listing_lines "${READOBJ}" --coff-exports --coff-imports "${DLL}")
    else()
        file(READ "${READOBJ_LISTING}" text)
        lines_of("${text}" listing_lines)
    endif()
    # An "Export {" or "Import {" block for each export and each imported DLL, named by its
    # "  Name: " line.
    set(exports "")
    set(dependent_lines "")
    set(block "")
    foreach(line IN LISTS listing_lines)
        if(line MATCHES "^(Export|Import) {$")
            set(block "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  Name: (.+)$")
            if(block STREQUAL "Export")
                list(APPEND exports "${CMAKE_MATCH_1}")
            elseif(block STREQUAL "Import")
                list(APPEND dependent_lines "    ${CMAKE_MATCH_1}")
            endif()
        elseif(line STREQUAL "}")
            set(block "")
        endif()
    endforeach()
else()
    if(DEFINED DUMPBIN)
        run_tool(export_lines "${DUMPBIN}" /nologo /exports "${DLL}")
        run_tool(dependent_lines "${DUMPBIN}" /nologo /dependents "${DLL}")
    else()
        file(READ "${EXPORTS}" text)
        lines_of("${text}" export_lines)
        file(READ "${DEPENDENTS}" text)
        lines_of("${text}" dependent_lines)
    endif()
    # Rows of the table: "ordinal hint RVA name", where the name may be followed by
    # " = internal name (undecorated form)".
    set(exports "")
    set(in_table OFF)
    foreach(line IN LISTS export_lines)
        if(line MATCHES "^ +ordinal +hint +RVA +name")
            set(in_table ON)
        elseif(in_table AND line MATCHES "^ +Summary")
            break()
        elseif(in_table AND line MATCHES "^ +[0-9]+ +[0-9A-Fa-f]+ +[0-9A-Fa-f]+ +([^ ]+)")
            list(APPEND exports "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endif()

# The functions: every declaration the header marks for export, "QEV_UART_API type name(".
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../../include/QEV_SDK_Uart.h" declarations
    REGEX "^QEV_UART_API [^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(")
set(functions "")
foreach(declaration IN LISTS declarations)
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\(" name "${declaration}")
    list(APPEND functions "${CMAKE_MATCH_1}")
endforeach()
list(LENGTH functions count)
if(NOT count EQUAL 6)
    message(FATAL_ERROR "the header declares ${count} exported functions (${functions}), not six")
endif()

set(problems "")
foreach(name IN LISTS functions)
    if(NOT name IN_LIST exports)
        list(APPEND problems "${name} is not exported under its undecorated name")
    endif()
endforeach()
foreach(name IN LISTS exports)
    if(name IN_LIST functions)
        continue()
    endif()
    # wexception's members: ??0 constructors, ??1 the destructor, ??4 assignment, ??_7 the
    # virtual table, ?what@ and the like for named members, and ??$?0 the instantiations of
    # the header's constructor template, should the DLL's own throws export them.
    if(NOT name MATCHES "^\\?(\\?[0-9]|\\?_[0-9A-Z]|[A-Za-z_][A-Za-z0-9_]*@)wexception@@"
       AND NOT name MATCHES "^\\?\\?\\$\\?0.*@wexception@@")
        list(APPEND problems "${name} is exported and is neither one of the six functions nor a member of wexception")
    endif()
endforeach()

# What a host calls of wexception itself: the constructor from a format and its arguments
# (which the header's template constructor delegates to), the copy constructor (a handler
# that takes the exception by value), the destructor and what().
set(members
    "^\\?\\?0wexception@@.*V\\?\\$initializer_list@UFormatArg@qev_uart@@@std@@"
    "^\\?\\?0wexception@@.*AEBV0@@Z$"
    "^\\?\\?1wexception@@"
    "^\\?what@wexception@@")
foreach(pattern IN LISTS members)
    set(matching "${exports}")
    list(FILTER matching INCLUDE REGEX "${pattern}")
    if(NOT matching)
        list(APPEND problems "no export of wexception matches ${pattern}")
    endif()
endforeach()

# /MD or /MDd: the DLL imports the C++ runtime rather than holding a copy of its own.
set(runtime "${dependent_lines}")
list(FILTER runtime INCLUDE REGEX "^ +(MSVCP140D?\\.dll|msvcp140d?\\.dll) *$")
if(NOT runtime)
    list(APPEND problems "the DLL does not import the C++ runtime DLL (MSVCP140.dll or MSVCP140D.dll): built with a static runtime?")
endif()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "export table check FAILED:\n  ${text}")
endif()
list(LENGTH exports count)
message(STATUS "export table: the six functions and ${count} exports in all; the C++ runtime as a DLL")
