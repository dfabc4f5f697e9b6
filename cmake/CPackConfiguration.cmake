# Read by cpack, which knows the configuration it packs (cpack -C): the archive of MSVC's
# Debug build, whose DLL serves only hosts built in debug, says so in its name.
if(CPACK_BUILD_CONFIG STREQUAL "Debug")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-debug")
endif()
