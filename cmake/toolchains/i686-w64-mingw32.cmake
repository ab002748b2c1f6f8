# Cross build for 32-bit Windows (the plug-in's reference target) with Debian's MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DMX_MINGW_TARGET i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
