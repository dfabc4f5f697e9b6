# The Windows DLL for MSVC hosts, built on Linux for the MSVC ABI: clang-cl against the MSVC
# STL, linked by lld-link against import libraries of wine's PE runtime DLLs, run under wine.
# The environment lives outside the project, in ../shared/msvc-abi beside the source tree;
# its setup.sh lays it out in the build tree at the first configure (QEV_MSVC_ABI_WORK).
#
# This is not MSVC: cl's own warnings, Microsoft's own runtime headers and the debug runtime
# at run time stay for the Windows workflow (.github/workflows/windows-msvc.yml). The top-level
# CMakeLists.txt treats both alike (MSVC is true here too), so what breaks cl's build of the
# project's CMake code breaks this one first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

get_filename_component(QEV_MSVC_ABI_DIR "${CMAKE_CURRENT_LIST_DIR}/../../../shared/msvc-abi" ABSOLUTE)
if(NOT EXISTS "${QEV_MSVC_ABI_DIR}/setup.sh")
    message(FATAL_ERROR "The MSVC-ABI build cannot run here: its environment ${QEV_MSVC_ABI_DIR} "
        "(../shared/msvc-abi beside the source tree) is missing. Nothing was built or tested.")
endif()

# CMake's own test projects (try_compile) read this file again in trees of their own: they
# take the outer build's environment.
if(NOT QEV_MSVC_ABI_WORK)
    set(QEV_MSVC_ABI_WORK "${CMAKE_BINARY_DIR}/msvc-abi-env")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QEV_MSVC_ABI_WORK)

# Laid out again whenever the environment's files or the additions to them have changed.
set(qev_compiler "${QEV_MSVC_ABI_WORK}/clang-cl")
get_property(qev_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT qev_in_try_compile)
    file(GLOB_RECURSE qev_inputs "${QEV_MSVC_ABI_DIR}/*" "${CMAKE_CURRENT_LIST_DIR}/msvc-abi/*")
    list(SORT qev_inputs)
    set(qev_digest "")
    foreach(input IN LISTS qev_inputs)
        file(SHA256 "${input}" input_digest)
        string(APPEND qev_digest "${input} ${input_digest}\n")
    endforeach()
    string(SHA256 qev_digest "${qev_digest}")
    set(qev_laid_out "")
    if(EXISTS "${QEV_MSVC_ABI_WORK}/inputs")
        file(READ "${QEV_MSVC_ABI_WORK}/inputs" qev_laid_out)
    endif()
    if(NOT qev_laid_out STREQUAL qev_digest)
        file(REMOVE "${qev_compiler}")
    endif()
endif()
if(NOT EXISTS "${qev_compiler}")
    message(STATUS "Setting up the MSVC-ABI environment in ${QEV_MSVC_ABI_WORK}")
    execute_process(COMMAND bash "${QEV_MSVC_ABI_DIR}/setup.sh" "${QEV_MSVC_ABI_WORK}"
        OUTPUT_VARIABLE qev_setup RESULT_VARIABLE qev_rc)
    if(NOT qev_rc EQUAL 0 OR NOT qev_setup MATCHES "(^|\n)CL=([^\n]+)\nLIB=([^\n]+)")
        message(FATAL_ERROR "The MSVC-ABI build cannot run here: ${QEV_MSVC_ABI_DIR}/setup.sh failed "
            "(${qev_rc}):\n${qev_setup}")
    endif()
    set(qev_cl "${CMAKE_MATCH_2}")
    set(qev_lib "${CMAKE_MATCH_3}")
    # What the environment lacks for this project (additions.sh names each piece).
    separate_arguments(qev_cl_command UNIX_COMMAND "${qev_cl}")
    execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/msvc-abi/additions.sh" "${QEV_MSVC_ABI_DIR}" "${qev_lib}"
            ${qev_cl_command}
        RESULT_VARIABLE qev_rc)
    if(NOT qev_rc EQUAL 0)
        message(FATAL_ERROR "The MSVC-ABI build cannot run here: cmake/toolchains/msvc-abi/additions.sh failed")
    endif()
    file(WRITE "${QEV_MSVC_ABI_WORK}/lib-dir" "${qev_lib}")
    # One program for CMake to call: the environment's compiler command with its include order.
    file(WRITE "${qev_compiler}.new" "#!/bin/sh\nexec ${qev_cl} \"$@\"\n")
    file(CHMOD "${qev_compiler}.new" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
    file(RENAME "${qev_compiler}.new" "${qev_compiler}")
    file(WRITE "${QEV_MSVC_ABI_WORK}/inputs" "${qev_digest}")
endif()
file(READ "${QEV_MSVC_ABI_WORK}/lib-dir" qev_lib)

# Declarations the STL needs and the environment's C headers lack (the file says which).
set(CMAKE_CXX_FLAGS_INIT "/FI${CMAKE_CURRENT_LIST_DIR}/msvc-abi/ucrt_declarations.h")

set(CMAKE_C_COMPILER "${qev_compiler}")
set(CMAKE_CXX_COMPILER "${qev_compiler}")
set(CMAKE_LINKER lld-link-22)
set(CMAKE_AR llvm-lib-22)
set(CMAKE_RC_COMPILER llvm-rc-22)
set(CMAKE_MT llvm-mt-22)
# The system DLLs every program and DLL links: of the SDK's list, which CMake names by default,
# the environment has import libraries of kernel32 only. The runtime glue calls kernel32 and
# names no library for it, so the linker is told (CMake's own probe links no library at all),
# as it is of the additions.
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every program and DLL")
# The environment runs the release runtime only (wine has no debug one), so CMake's own test
# programs are built in Release.
set(CMAKE_TRY_COMPILE_CONFIGURATION Release)
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "/libpath:${qev_lib} /defaultlib:kernel32.lib /defaultlib:qev_msvc_abi_additions.lib")
endforeach()

# CTest runs the programs built here under wine, in a private mount namespace without serial
# nodes, with a prefix in the build tree.
get_filename_component(qev_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${qev_source_dir}/tests/msvc-abi/wine.sh;${CMAKE_BINARY_DIR}/wine-tests")

set(CMAKE_FIND_ROOT_PATH "${QEV_MSVC_ABI_WORK}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
