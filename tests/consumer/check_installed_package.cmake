# cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DCXX=... [-DCXX_FLAGS=... -DLINK_FLAGS=...]
#       -DLIBDIR=... -P this file
#
# Installs the build into a scratch prefix, then builds the consumer host against the
# installed tree twice, with find_package and with pkg-config, and runs both builds and the
# installed qev-uart.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " line)
        message(FATAL_ERROR "${line}\nfailed (${result}):\n${out}${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_output expected)
    if(NOT run_output STREQUAL expected)
        message(FATAL_ERROR "expected output \"${expected}\", got \"${run_output}\"")
    endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed
        include/QEV_SDK_Uart.h
        ${LIBDIR}/libQEV_SDK_Uart.so
        ${LIBDIR}/libQEV_SDK_Uart.so.6
        ${LIBDIR}/cmake/QEV_SDK_Uart/QEV_SDK_UartConfig.cmake
        ${LIBDIR}/cmake/QEV_SDK_Uart/QEV_SDK_UartConfigVersion.cmake
        ${LIBDIR}/cmake/QEV_SDK_Uart/QEV_SDK_UartTargets.cmake
        ${LIBDIR}/pkgconfig/QEV_SDK_Uart.pc
        bin/qev-uart)
    if(NOT EXISTS ${prefix}/${installed})
        message(FATAL_ERROR "the install put no ${installed} in place")
    endif()
endforeach()

# The installed program finds the installed library by itself.
run(${prefix}/bin/qev-uart version)
expect_output("6.0\n")

# With find_package: the imported target carries the include path and the library.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer)
expect_output("QEV_SDK_Uart 0x0600\n")

# With pkg-config, from the installed .pc file alone.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --modversion QEV_SDK_Uart)
expect_output("6.0.0\n")
run(pkg-config --cflags --libs QEV_SDK_Uart)
separate_arguments(flags UNIX_COMMAND "${run_output}")
separate_arguments(build_flags UNIX_COMMAND "${CXX_FLAGS} ${LINK_FLAGS}")
run(${CXX} -std=c++17 ${build_flags} ${CONSUMER_DIR}/main.cpp ${flags} -o ${WORK_DIR}/pkg-config-consumer)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${WORK_DIR}/pkg-config-consumer)
expect_output("QEV_SDK_Uart 0x0600\n")
