// The plug-in library carries its own copy of the C++ runtime, linked in statically so that it
// never meets the host's. That copy takes its emergency pool for exceptions (some 70 KB) from the
// heap when the library is loaded and gives nothing back when it is unloaded, and hosts load and
// unload a plug-in many times in one session (every plug-in scan does): each cycle would leave a
// pool behind in the host's heap. The runtime has a call that frees the pool, made for leak
// checkers; the library makes it as it is unloaded. Nothing in the plug-in throws, so nothing
// needs the pool once the library is going away.

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the runtime's own names
namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

__attribute__((destructor)) void releaseRuntimePool() noexcept { __gnu_cxx::__freeres(); }

}  // namespace
