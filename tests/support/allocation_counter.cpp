/*
 * Replaces the global operator new and delete with versions built on malloc and free that count
 * requests for each thread. The count is not reset, so a caller compares readings taken before and
 * after the code it watches. With DMX_SANITIZER_ALLOCATOR defined, only the two fixed answers are
 * compiled.
 */
#include "tests/support/allocation_counter.h"

#include <cstdlib>
#include <new>

#include "tests/support/sanitizer_build.h"

#ifdef DMX_SANITIZER_ALLOCATOR

bool allocationCountingWorks() noexcept { return false; }
std::size_t allocationsOnThisThread() noexcept { return 0; }

#else

namespace {

thread_local std::size_t allocations = 0;

// A request for 0 bytes becomes 1, because malloc(0) may return null, which the throwing forms
// would report as bad_alloc. Failed requests are counted too.
void* allocate(std::size_t size) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

bool allocationCountingWorks() noexcept { return true; }
std::size_t allocationsOnThisThread() noexcept { return allocations; }

void* operator new(std::size_t size) {
  if (void* memory = allocate(size)) return memory;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
  if (void* memory = allocate(size)) return memory;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept { std::free(memory); }

#endif
