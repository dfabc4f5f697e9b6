# What `cmake --install` puts in place for hosts (the header, the library, a CMake package
# and a pkg-config file) and qev-uart; CPack makes the same tree into one archive.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QEV_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QEV_SDK_Uart)

install(TARGETS QEV_SDK_Uart EXPORT QEV_SDK_UartTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/QEV_SDK_Uart.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS qev-uart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")
if(QEV_SHELL_FILES_DIR)
    install(FILES ${QEV_SHELL_FILES_DIR}/qev-uart.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${QEV_SHELL_FILES_DIR}/qev-uart.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME qev-uart)
    install(FILES ${QEV_SHELL_FILES_DIR}/_qev-uart DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()

install(EXPORT QEV_SDK_UartTargets NAMESPACE QEV_SDK_Uart:: DESTINATION ${QEV_PACKAGE_DIR})
configure_package_config_file(cmake/QEV_SDK_UartConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/QEV_SDK_UartConfig.cmake
    INSTALL_DESTINATION ${QEV_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QEV_SDK_UartConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QEV_SDK_UartConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/QEV_SDK_UartConfigVersion.cmake
    DESTINATION ${QEV_PACKAGE_DIR})

# The pkg-config file finds its prefix from where it lies, so the tree can be installed or
# unpacked anywhere.
file(RELATIVE_PATH QEV_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" QEV_PC_TO_PREFIX "${QEV_PC_TO_PREFIX}")
configure_file(cmake/QEV_SDK_Uart.pc.in ${CMAKE_CURRENT_BINARY_DIR}/QEV_SDK_Uart.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QEV_SDK_Uart.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_PACKAGE_NAME QEV_SDK_Uart)
set(CPACK_PACKAGE_VENDOR QEV)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# An archive is for use, not for debugging: its library and program carry no debug information.
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ)
endif()
# Each Windows DLL serves only hosts of its own toolchain, so each archive is named for it;
# MSVC's debug DLL serves only debug hosts, so `cpack -C Debug` names its archive for that too.
if(MSVC)
    set(CPACK_SYSTEM_NAME win64-msvc)
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackConfiguration.cmake)
elseif(WIN32)
    set(CPACK_SYSTEM_NAME win64-mingw)
endif()
include(CPack)

if(QEV_BUILD_TESTS AND NOT WIN32)
    # Installs into a scratch prefix, builds a separate host against it with find_package and
    # with pkg-config, and runs both; then checks the archive CPack makes. The host is built
    # with this build's flags, as a host must match the library (sanitizers included).
    enable_testing()
    add_test(NAME install.consumer_builds_against_installed_package
        COMMAND ${CMAKE_COMMAND}
            -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DCONSUMER_DIR=${PROJECT_SOURCE_DIR}/tests/consumer
            -DWORK_DIR=${CMAKE_BINARY_DIR}/install-test
            -DCXX=${CMAKE_CXX_COMPILER}
            "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
            "-DLINK_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
            -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
            -P ${PROJECT_SOURCE_DIR}/tests/consumer/check_installed_package.cmake)
    add_test(NAME install.archive_holds_the_installed_tree
        COMMAND ${CMAKE_COMMAND}
            -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DWORK_DIR=${CMAKE_BINARY_DIR}/package-test
            -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
            -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
            -DREADELF=${CMAKE_READELF}
            -P ${PROJECT_SOURCE_DIR}/tests/consumer/check_package_archive.cmake)
    set_tests_properties(install.consumer_builds_against_installed_package install.archive_holds_the_installed_tree
        PROPERTIES LABELS install TIMEOUT 300)
endif()
