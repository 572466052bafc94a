# The fuzzing build (scripts/fuzz.sh): clang with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer. Everything is instrumented for coverage;
# only the fuzz targets link libFuzzer's main (tests/fuzz).
option(VIMBO_FUZZ "Build the fuzz targets as libFuzzer programs (clang only)" OFF)
if(VIMBO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VIMBO_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
