# Sanitizer builds (TARN_SANITIZE) and the libFuzzer build (TARN_FUZZ). The flags apply to every
# target created after this file is included, JUCE's module sources included.

if (TARN_SANITIZE STREQUAL "address")
    # UBSan findings stop the run through UBSAN_OPTIONS=halt_on_error=1, which keeps them
    # suppressible for known faults outside this project.
    add_compile_options (-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options (-fsanitize=address,undefined)
elseif (TARN_SANITIZE STREQUAL "thread")
    add_compile_options (-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
endif()

if (TARN_FUZZ)
    if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message (FATAL_ERROR "TARN_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Only the fuzz targets themselves link libFuzzer's main (fuzz/CMakeLists.txt).
    add_compile_options (-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options (-fsanitize=address,undefined)
endif()
