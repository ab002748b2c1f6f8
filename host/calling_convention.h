#pragma once

// VST 2 entry points, the plug-in's exported entry and the host callback use the C calling
// convention in which the caller removes the arguments (cdecl). On 32-bit x86 a compiler option
// could change the default, so it is spelled out there; other targets have a single convention.
#if defined(__i386__) || defined(_M_IX86)
#define VST_CALL __attribute__((__cdecl__))
#else
#define VST_CALL
#endif
