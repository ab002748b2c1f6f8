# Cross build for 32-bit Windows (the plug-in's reference target) with Debian's MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DMX_MINGW_TARGET i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")

# Double arithmetic in SSE2 registers, not the x87 stack: the value-to-text formatters rely on
# every step being rounded to IEEE double, which the x87's wider registers do not do. Every CPU
# a current Windows host runs on has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
