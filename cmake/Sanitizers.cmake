# Sanitizer builds. DMX_SANITIZE names the sanitizers every target of the build is compiled and
# linked with ("address;undefined" or "thread"); empty, the default, builds without any. A
# finding must fail the run, so no sanitizer is allowed to report and go on.
set(DMX_SANITIZE "" CACHE STRING "Sanitizers for every target: address;undefined, thread, or none")

# The fuzz build instruments every target for libFuzzer's coverage feedback as well; only the
# fuzz target itself links libFuzzer's driver (fuzz/CMakeLists.txt).
option(DMX_BUILD_FUZZ "Build the libFuzzer harness (clang only)" OFF)

set(dmx_instrumentation ${DMX_SANITIZE})
if(DMX_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz harness needs clang's libFuzzer: configure with clang++")
  endif()
  list(APPEND dmx_instrumentation fuzzer-no-link)
endif()

if(dmx_instrumentation)
  list(JOIN dmx_instrumentation "," dmx_sanitizers)
  add_compile_options(-fsanitize=${dmx_sanitizers} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${dmx_sanitizers})
  if(DMX_SANITIZE)
    add_compile_options(-fno-sanitize-recover=all)
  endif()
endif()
