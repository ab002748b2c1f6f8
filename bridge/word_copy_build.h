#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Which copies a build makes is settled here and nowhere else (word_copy.cpp says why):
// DMX_WORD_COPY_VECTOR is defined where the build copies with x86 vector stores, that is on x86
// with SSE2, except in the thread and memory sanitizer builds, which must see every access of a
// word to check it.

#if defined(__SANITIZE_THREAD__)
#define DMX_WORD_COPY_FOR_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DMX_WORD_COPY_FOR_SANITIZER 1
#endif
#endif

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && \
    !defined(DMX_WORD_COPY_FOR_SANITIZER)
#define DMX_WORD_COPY_VECTOR 1
#endif

namespace word_copy_detail {

// How many of count words lie before the first kChunkBytes-aligned address at or after to.
template <std::size_t kChunkBytes>
std::size_t wordsBeforeAlignment(const void* to, std::size_t count) noexcept {
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(to) % kChunkBytes;
  const std::size_t words = misalignment == 0 ? 0 : (kChunkBytes - misalignment) / 4;
  return std::min(words, count);
}

}  // namespace word_copy_detail
