#include "bridge/word_copy.h"

// Which copy a build makes is settled in word_copy_build.h; what each copy promises, here.
//
// The word copy: one release store per word, in ascending order. It is the copy the C++ memory
// model itself vouches for: each word is an atomic object's whole value, and because every
// store is a release, a thread that loads a word with acquire and finds this copy's value sees
// every lower word from this copy or a later one. It is the copy of every target that is not
// x86 with SSE2, and of the thread and memory sanitizer builds, which must see every access to
// check it (they cannot follow a vector store into a word-by-word model of the memory).
//
// The vector copy, on x86 with SSE2: aligned 32-byte AVX stores where the processor has AVX
// (told at run time, so the library still runs on processors without it), aligned 16-byte SSE2
// stores otherwise, with the few words before the first aligned chunk and after the last one
// copied by the word copy. It keeps the same promises on x86, by what the processors guarantee
// rather than by the language:
// - Whole words. An aligned 16- or 32-byte store lies within one 64-byte cache line. Intel and
//   AMD document every aligned access of up to 8 bytes as atomic, let a wider SSE or AVX access
//   be carried out as several accesses, and document an aligned 16-byte access as one atomic
//   access on processors with AVX. Processors split a vector store only into aligned halves
//   (or quarters) of it, so no aligned 4-byte word inside a chunk is ever split between two
//   accesses.
// - Ascending order. Each chunk is written by one store instruction, chunks in ascending order,
//   and a compiler barrier after each store keeps the compiler from reordering or merging them.
//   x86 makes a processor's ordinary stores visible to every other processor in program order
//   and keeps each processor's loads in program order, so a reader that finds a word of chunk
//   k from this copy and then reads a word of a lower chunk finds that word from this copy or
//   a later one: what the word copy promises through release and acquire. Inside a chunk the
//   words are written by the one store: an aligned 16-byte SSE2 store on a processor with AVX
//   makes its four words visible together. For an aligned 32-byte AVX store the architecture
//   promises whole words only: where a processor carries it out as two 16-byte halves, their
//   order is not documented, so a reader could in principle see the upper four words of a
//   chunk before the lower four. Readers of the frame read entry by entry and rely on each
//   entry being whole, which holds either way; the 16-byte copy that is strict about the order
//   inside a chunk as well costs twice as much (below).
// - Speed. On current processors a loop of 32-byte stores runs at the speed of memcpy, which
//   itself uses string moves whose stores may become visible out of order, so it is no
//   candidate; 16-byte stores take about twice as long, word stores about seven times.
//
// Every copy writes exactly the words a plain loop would, no byte before to or from to + count
// onwards.

#include "bridge/word_copy_build.h"

#ifdef DMX_WORD_COPY_VECTOR
#include <immintrin.h>
#endif

namespace {

// Where the words a store loop writes come from: the image (a copy), or nowhere (zeros). Each
// gives word i whole, and the vector chunk that starts at word i.
struct ImageWords {
  const std::atomic<std::uint32_t>* from;
  [[nodiscard]] std::uint32_t word(std::size_t i) const noexcept {
    return from[i].load(std::memory_order_relaxed);
  }
};

struct ZeroWords {
  [[nodiscard]] static std::uint32_t word(std::size_t /*i*/) noexcept { return 0; }
};

// Words begin to end (of the count a loop writes) one by one.
template <typename Words>
void storeWordByWord(std::uint32_t* to, Words words, std::size_t begin, std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; ++i) {
    std::atomic_ref<std::uint32_t>(to[i]).store(words.word(i), std::memory_order_release);
  }
}

#ifdef DMX_WORD_COPY_VECTOR

static_assert(sizeof(std::atomic<std::uint32_t>) == 4, "the image is read as plain words");

// Keeps the compiler from moving one chunk's store past another's or merging them.
inline void compilerBarrier() noexcept { asm volatile("" ::: "memory"); }

using word_copy_detail::wordsBeforeAlignment;

inline __m128i sseChunk(const ImageWords& words, std::size_t i) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words.from + i));
}
inline __m128i sseChunk(const ZeroWords& /*words*/, std::size_t /*i*/) noexcept {
  return _mm_setzero_si128();
}
__attribute__((target("avx"))) inline __m256i avxChunk(const ImageWords& words,
                                                       std::size_t i) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words.from + i));
}
__attribute__((target("avx"))) inline __m256i avxChunk(const ZeroWords& /*words*/,
                                                       std::size_t /*i*/) noexcept {
  return _mm256_setzero_si256();
}

// Each store loop below: the word copy up to the first aligned chunk, then whole chunks, one
// aligned store each, then the word copy for the rest. The chunk loop is unrolled four times: a
// loop of one chunk an iteration runs at half speed wherever the linker happens to place it
// across a 64-byte boundary of the code.

template <typename Words>
inline void storeSseChunk(std::uint32_t* to, Words words, std::size_t i) noexcept {
  _mm_store_si128(reinterpret_cast<__m128i*>(to + i), sseChunk(words, i));
  compilerBarrier();
}

template <typename Words>
void storeWithSse(std::uint32_t* to, Words words, std::size_t count) noexcept {
  constexpr std::size_t kChunk = sizeof(__m128i) / 4;
  std::size_t done = wordsBeforeAlignment<sizeof(__m128i)>(to, count);
  storeWordByWord(to, words, 0, done);
  for (; count - done >= 4 * kChunk; done += 4 * kChunk) {
    storeSseChunk(to, words, done);
    storeSseChunk(to, words, done + kChunk);
    storeSseChunk(to, words, done + 2 * kChunk);
    storeSseChunk(to, words, done + 3 * kChunk);
  }
  for (; count - done >= kChunk; done += kChunk) storeSseChunk(to, words, done);
  storeWordByWord(to, words, done, count);
}

template <typename Words>
__attribute__((target("avx"))) inline void storeAvxChunk(std::uint32_t* to, Words words,
                                                         std::size_t i) noexcept {
  _mm256_store_si256(reinterpret_cast<__m256i*>(to + i), avxChunk(words, i));
  compilerBarrier();
}

// Compiled for AVX alone, so the rest of the library runs anywhere; the compiler clears the
// upper register halves on the way out, so the SSE code that follows pays no transition cost.
template <typename Words>
__attribute__((target("avx"))) void storeWithAvx(std::uint32_t* to, Words words,
                                                 std::size_t count) noexcept {
  constexpr std::size_t kChunk = sizeof(__m256i) / 4;
  std::size_t done = wordsBeforeAlignment<sizeof(__m256i)>(to, count);
  storeWordByWord(to, words, 0, done);
  for (; count - done >= 4 * kChunk; done += 4 * kChunk) {
    storeAvxChunk(to, words, done);
    storeAvxChunk(to, words, done + kChunk);
    storeAvxChunk(to, words, done + 2 * kChunk);
    storeAvxChunk(to, words, done + 3 * kChunk);
  }
  for (; count - done >= kChunk; done += kChunk) storeAvxChunk(to, words, done);
  storeWordByWord(to, words, done, count);
}

#endif

template <typename Words>
void storeWith(WordCopy copy, std::uint32_t* to, Words words, std::size_t count) noexcept {
  switch (copy) {
#ifdef DMX_WORD_COPY_VECTOR
    case WordCopy::sse2: storeWithSse(to, words, count); return;
    case WordCopy::avx: storeWithAvx(to, words, count); return;
#else
    case WordCopy::sse2:
    case WordCopy::avx:
#endif
    case WordCopy::wordByWord: storeWordByWord(to, words, 0, count); return;
  }
}

WordCopy fastestCopy() noexcept {
  return canCopyWith(WordCopy::avx)    ? WordCopy::avx
         : canCopyWith(WordCopy::sse2) ? WordCopy::sse2
                                       : WordCopy::wordByWord;
}

}  // namespace

bool canCopyWith(WordCopy copy) noexcept {
#ifdef DMX_WORD_COPY_VECTOR
  // The runtime's processor check also asks whether the system saves the AVX registers.
  if (copy == WordCopy::avx) return __builtin_cpu_supports("avx") != 0;
  return true;
#else
  return copy == WordCopy::wordByWord;
#endif
}

void copyWordsWith(WordCopy copy, std::uint32_t* to, const std::atomic<std::uint32_t>* from,
                   std::size_t count) noexcept {
  storeWith(copy, to, ImageWords{from}, count);
}

void zeroWordsWith(WordCopy copy, std::uint32_t* to, std::size_t count) noexcept {
  storeWith(copy, to, ZeroWords{}, count);
}

void copyWordsAscending(std::uint32_t* to, const std::atomic<std::uint32_t>* from,
                        std::size_t count) noexcept {
  copyWordsWith(fastestCopy(), to, from, count);
}

void zeroWordsAscending(std::uint32_t* to, std::size_t count) noexcept {
  zeroWordsWith(fastestCopy(), to, count);
}
