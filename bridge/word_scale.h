#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Stores from[i] * factor, the float32 product, as the bits of to[i] for count words, while
// other threads may store into from and copy out of to at the same time. Every word is read and
// written whole at its own aligned address, so nobody ever sees a word made of two values; the
// order of the words is not promised. Each product is exactly the one a float32 multiplication
// of the two makes, NaN, infinities and subnormal numbers included.
//
// A live instance brings its whole frame image up to date this way at every audio block, so the
// build takes the fastest way the processor it runs on has.
void scaleWords(std::atomic<std::uint32_t>* to, const std::atomic<float>* from, std::size_t count,
                float factor) noexcept;

// The ways a build may have, slowest first; tests run each of them.
enum class WordScale { wordByWord, avx };

// Whether this build has way and the processor it runs on can run it.
[[nodiscard]] bool canScaleWith(WordScale way) noexcept;

// scaleWords the given way; canScaleWith(way) must hold.
void scaleWordsWith(WordScale way, std::atomic<std::uint32_t>* to, const std::atomic<float>* from,
                    std::size_t count, float factor) noexcept;
