#pragma once

// DMX_SANITIZER_ALLOCATOR is defined when the program is built with a sanitizer whose runtime
// brings its own heap (AddressSanitizer, ThreadSanitizer, MemorySanitizer). Such a heap must stay
// in place, keeps freed memory aside for a while and counts what it hands out itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DMX_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define DMX_SANITIZER_ALLOCATOR 1
#endif
#endif
