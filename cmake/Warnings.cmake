# Strict warnings for the project's own targets.
function(qev_warnings target)
    if(MSVC)
        # Headers included with angle brackets (the SDK's, the standard library's,
        # GoogleTest's) are not this project's to mend: their warnings stay out. clang-cl has
        # no /external:anglebrackets; it takes those headers from system directories, which
        # warn nothing.
        target_compile_options(${target} PRIVATE /W4 /permissive-
            "$<$<CXX_COMPILER_ID:MSVC>:/external:anglebrackets;/external:W0>")
        if(QEV_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
            -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference)
        if(QEV_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
    # MSVC's C runtime deprecates standard C functions (fopen, strerror) in favour of _s
    # forms that other platforms lack (C4996); the standard ones are used on purpose.
    if(WIN32)
        target_compile_definitions(${target} PRIVATE _CRT_SECURE_NO_WARNINGS)
    endif()
endfunction()
