# Warnings and strictness shared by every target of the project.
add_library(pellwick_build_settings INTERFACE)
target_compile_options(pellwick_build_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual)
target_compile_definitions(pellwick_build_settings INTERFACE
    _GLIBCXX_ASSERTIONS
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

option(PELLWICK_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
if(PELLWICK_WARNINGS_AS_ERRORS)
    target_compile_options(pellwick_build_settings INTERFACE -Werror)
endif()

option(PELLWICK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PELLWICK_SANITIZE)
    target_compile_options(pellwick_build_settings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(pellwick_build_settings INTERFACE -fsanitize=address,undefined)
endif()
