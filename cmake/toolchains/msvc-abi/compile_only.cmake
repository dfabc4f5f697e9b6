# Rules for the MSVC-ABI debug configuration, which compiles every source but links nothing:
# the environment has no debug runtime (msvcrtd.lib, msvcprtd.lib, wine has no ucrtbased) to
# link or run against. Each link leaves empty files where its outputs would be. CMake's own
# test projects keep linking (in Release), so that what they find is true.
get_property(qev_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT qev_in_try_compile)
    set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")
    set(CMAKE_CXX_CREATE_SHARED_LIBRARY "<CMAKE_COMMAND> -E touch <TARGET> <TARGET_IMPLIB>")
endif()
