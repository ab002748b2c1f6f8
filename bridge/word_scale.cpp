#include "bridge/word_scale.h"

#include <bit>

#include "bridge/word_copy.h"
#include "bridge/word_copy_build.h"

// Two ways, chosen as the word copy's are (word_copy.cpp): one relaxed load, multiplication and
// store a word, the way of every build without the vector copy and of the thread sanitizer
// build, which must see every access; and, where the build has the vector copy and the processor
// has AVX, products made eight at a time and written with aligned 32-byte stores. A vector load
// or an aligned vector store never splits an aligned 4-byte word between two accesses, so each
// word is read and written whole. The vector multiplication rounds as the scalar one does: the
// same IEEE 754 operation on each lane, under the same rounding and denormal settings of the
// thread. A processor without AVX takes the word way: there the image costs about as much to
// bring up to date as to publish, which is still far below what an audio block allows.

#ifdef DMX_WORD_COPY_VECTOR
#include <immintrin.h>
#endif

namespace {

void scaleWordByWord(std::atomic<std::uint32_t>* to, const std::atomic<float>* from,
                     std::size_t count, float factor) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    const float product = from[i].load(std::memory_order_relaxed) * factor;
    to[i].store(std::bit_cast<std::uint32_t>(product), std::memory_order_relaxed);
  }
}

#ifdef DMX_WORD_COPY_VECTOR

static_assert(sizeof(std::atomic<float>) == 4 && sizeof(std::atomic<std::uint32_t>) == 4,
              "levels and entries are read and written as plain words");

constexpr std::size_t kChunkWords = sizeof(__m256) / 4;

// kChunks chunks: every load first, then every store. In an instance the levels lie 28 bytes
// past a multiple of 4 KB from the entries they become, and processors that match a load against
// pending stores by the low bits of the address would otherwise hold each load back behind the
// store just before it, which halves the speed.
template <std::size_t kChunks>
__attribute__((target("avx"))) inline void scaleChunks(std::atomic<std::uint32_t>* to,
                                                       const std::atomic<float>* from,
                                                       __m256 factors) noexcept {
  const auto* source = reinterpret_cast<const float*>(from);
  auto* target = reinterpret_cast<float*>(to);
  __m256 levels[kChunks];
  for (std::size_t i = 0; i < kChunks; ++i) levels[i] = _mm256_loadu_ps(source + i * kChunkWords);
  for (std::size_t i = 0; i < kChunks; ++i) {
    _mm256_store_ps(target + i * kChunkWords, _mm256_mul_ps(levels[i], factors));
  }
}

// Word by word up to the first aligned chunk of to, then groups of four chunks, single chunks,
// and word by word for the rest. Compiled for AVX alone, so the rest of the library runs
// anywhere.
__attribute__((target("avx"))) void scaleWithAvx(std::atomic<std::uint32_t>* to,
                                                 const std::atomic<float>* from, std::size_t count,
                                                 float factor) noexcept {
  constexpr std::size_t kGroupWords = 4 * kChunkWords;
  std::size_t done = word_copy_detail::wordsBeforeAlignment<sizeof(__m256)>(to, count);
  scaleWordByWord(to, from, done, factor);
  const __m256 factors = _mm256_set1_ps(factor);
  for (; count - done >= kGroupWords; done += kGroupWords) {
    scaleChunks<4>(to + done, from + done, factors);
  }
  for (; count - done >= kChunkWords; done += kChunkWords) {
    scaleChunks<1>(to + done, from + done, factors);
  }
  scaleWordByWord(to + done, from + done, count - done, factor);
}

#endif

}  // namespace

bool canScaleWith(WordScale way) noexcept {
#ifdef DMX_WORD_COPY_VECTOR
  if (way == WordScale::avx) return canCopyWith(WordCopy::avx);
#endif
  return way == WordScale::wordByWord;
}

void scaleWordsWith(WordScale way, std::atomic<std::uint32_t>* to, const std::atomic<float>* from,
                    std::size_t count, float factor) noexcept {
#ifdef DMX_WORD_COPY_VECTOR
  if (way == WordScale::avx) {
    scaleWithAvx(to, from, count, factor);
    return;
  }
#endif
  (void)way;
  scaleWordByWord(to, from, count, factor);
}

void scaleWords(std::atomic<std::uint32_t>* to, const std::atomic<float>* from, std::size_t count,
                float factor) noexcept {
  const WordScale fastest = canScaleWith(WordScale::avx) ? WordScale::avx : WordScale::wordByWord;
  scaleWordsWith(fastest, to, from, count, factor);
}
