# Warnings and strictness shared by every target of the project.
add_library(pellwick_build_settings INTERFACE)
target_compile_options(pellwick_build_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual)
target_compile_definitions(pellwick_build_settings INTERFACE
    _GLIBCXX_ASSERTIONS
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

# Our own libraries turn text into bytes and back only where they say so (QStringLiteral,
# QLatin1String, toUtf8), and join strings in one allocation. Tests and benchmarks may use plain
# literals, so this is for the libraries alone: pellwick_library(TARGET) after add_library.
function(pellwick_library target)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_USE_QSTRINGBUILDER)
endfunction()

# Off for the release a user builds, so that a newer compiler's new warnings do not stop the build;
# the test command's "ci" preset and the sanitizer preset turn it on. The default preset sets it off
# by name, because a build folder configured when it was on by default keeps its cached value.
option(PELLWICK_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(PELLWICK_WARNINGS_AS_ERRORS)
    target_compile_options(pellwick_build_settings INTERFACE -Werror)
endif()

option(PELLWICK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PELLWICK_SANITIZE)
    target_compile_options(pellwick_build_settings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(pellwick_build_settings INTERFACE -fsanitize=address,undefined)
endif()

# The fuzz preset: every library carries libFuzzer's coverage and the sanitizers, and the targets
# under fuzz/ link the fuzzer's own main. Needs clang.
option(PELLWICK_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)
if(PELLWICK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "PELLWICK_FUZZ needs clang (the fuzz preset chooses it)")
    endif()
    target_compile_options(pellwick_build_settings INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(pellwick_build_settings INTERFACE -fsanitize=address,undefined)
endif()

# A faster linker, when the machine has one: the build links a few dozen programs, each carrying
# the whole program's debug information, and the default linker spends most of a build's last
# minutes on them. The program itself does not depend on which linker made it.
find_program(PELLWICK_MOLD mold)
if(PELLWICK_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1)
    target_link_options(pellwick_build_settings INTERFACE -fuse-ld=mold)
endif()

# The Qt and standard headers that most files of a target include, parsed once per target instead
# of once per file.
option(PELLWICK_PRECOMPILED_HEADERS "Precompile the headers most files include" ON)
function(pellwick_precompile target)
    if(PELLWICK_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# Targets built with the same flags can share one precompiled header instead of each making its own.
function(pellwick_precompile_like target owner)
    if(PELLWICK_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    endif()
endfunction()
