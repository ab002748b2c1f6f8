#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The library's load-time entry. The plug-in has no process-wide state: instances come only
// from main, so loading, unloading and thread notifications need no work, and nothing of ours
// runs under the loader's lock. Every notification is answered with TRUE.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/,
                               LPVOID /*reserved*/) noexcept {
  return TRUE;
}
