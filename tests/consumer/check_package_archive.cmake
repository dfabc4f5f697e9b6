# cmake -DBUILD_DIR=... -DWORK_DIR=... -DLIBDIR=... -DDOCDIR=... -DREADELF=... -P this file
#
# Makes the release archive with CPack and checks that it holds what a host needs, unpacked
# anywhere: the header, the library without debug information, the CMake package, the
# pkg-config file, qev-uart with its manual page and completions, the README and the licence.

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND cpack -G TGZ --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed (${result}):\n${out}${err}")
endif()
file(GLOB archives ${WORK_DIR}/QEV_SDK_Uart-6.0.0-*.tar.gz)
list(LENGTH archives count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one QEV_SDK_Uart-6.0.0-*.tar.gz, found: ${archives}")
endif()

file(ARCHIVE_EXTRACT INPUT ${archives} DESTINATION ${WORK_DIR}/unpacked)
file(GLOB top ${WORK_DIR}/unpacked/*)
foreach(packed
        include/QEV_SDK_Uart.h
        ${LIBDIR}/libQEV_SDK_Uart.so.6
        ${LIBDIR}/cmake/QEV_SDK_Uart/QEV_SDK_UartConfig.cmake
        ${LIBDIR}/pkgconfig/QEV_SDK_Uart.pc
        bin/qev-uart
        ${DOCDIR}/README.md
        ${DOCDIR}/docs/API.md
        share/man/man1/qev-uart.1
        share/bash-completion/completions/qev-uart
        share/zsh/site-functions/_qev-uart
        ${DOCDIR}/LICENSE)
    if(NOT EXISTS ${top}/${packed})
        message(FATAL_ERROR "the archive holds no ${packed}")
    endif()
endforeach()

foreach(binary ${LIBDIR}/libQEV_SDK_Uart.so.6 bin/qev-uart)
    execute_process(COMMAND ${READELF} -S --wide ${top}/${binary} RESULT_VARIABLE result OUTPUT_VARIABLE sections)
    if(NOT result EQUAL 0 OR sections MATCHES "\\.debug_")
        message(FATAL_ERROR "the archive's ${binary} is not stripped (readelf gave ${result})")
    endif()
endforeach()

execute_process(COMMAND ${top}/bin/qev-uart version RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out STREQUAL "6.0\n")
    message(FATAL_ERROR "the unpacked qev-uart version gave ${result}: ${out}${err}")
endif()
