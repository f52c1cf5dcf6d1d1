# Included from the top level before any target exists when LUMORA_BUILD_FUZZ is on: every
# library a fuzzer links is built with libFuzzer's coverage hooks, AddressSanitizer and
# UndefinedBehaviorSanitizer (any undefined behaviour stops the run).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "LUMORA_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
