# Shared part of the MinGW-w64 cross toolchains; the including file sets DMX_MINGW_TARGET to the
# target triple first.
#
# Debian ships two thread models of each compiler. The plain names point at the win32 model,
# whose GCC 12 runtime has no std::thread or std::mutex, so the posix compilers are named in full.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER "${DMX_MINGW_TARGET}-gcc-posix")
set(CMAKE_CXX_COMPILER "${DMX_MINGW_TARGET}-g++-posix")
set(CMAKE_RC_COMPILER "${DMX_MINGW_TARGET}-windres")

# Headers and libraries come from the target's sysroot only; programs run during the build
# (objdump, wine) come from the build machine.
set(CMAKE_FIND_ROOT_PATH "/usr/${DMX_MINGW_TARGET}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
