# Settings for the Windows cross builds (the toolchains in cmake/toolchains).

# Windows users have no MinGW runtime DLLs. The plug-in and every program carry libgcc, libstdc++
# and winpthread inside, so they import nothing but system DLLs.
add_link_options(-static)

# Tests run the cross-built programs under Wine, through a wrapper that keeps a Wine prefix for
# this build folder. Tests are part of the build's promise, so a missing Wine stops the
# configuration instead of leaving tests that cannot run.
if(DMX_BUILD_TESTS AND CMAKE_CROSSCOMPILING)
  find_program(DMX_WINE wine)
  find_program(DMX_FLOCK flock)
  if(NOT DMX_WINE OR NOT DMX_FLOCK)
    message(FATAL_ERROR "The Windows tests run under Wine: install wine (and wine32:i386 for "
                        "32-bit programs) and util-linux' flock, or configure with "
                        "-DDMX_BUILD_TESTS=OFF")
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(dmx_wine_kind win64)
  else()
    set(dmx_wine_kind win32)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/scripts/wine-run;${dmx_wine_kind};${PROJECT_BINARY_DIR}")
endif()
