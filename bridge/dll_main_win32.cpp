#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The library's load-time entry. Nothing of the plug-in's is set up at load or torn down at
// unload: instances come only from main, and what the process shares (the block's mapping, the
// live plug-in's claim) is made on first use or needs no making, so loading, unloading and
// thread notifications need no work, and nothing of ours runs under the loader's lock. Every
// notification is answered with TRUE.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/,
                               LPVOID /*reserved*/) noexcept {
  return TRUE;
}
