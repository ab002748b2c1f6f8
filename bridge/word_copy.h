#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Copies count 32-bit words from from to to while other threads, or other processes through a
// shared mapping, may read to (and other threads may write from) at the same time. Every word
// is written whole at its own aligned address, so a reader never sees a word made of two
// values, and the words are written in ascending address order. to must be 4-byte aligned.
//
// This is the cost of every publication of the shared frame, so the build picks the fastest
// copy that keeps those promises on the processor it runs on; word_copy.cpp says which copy
// each kind of build makes and exactly what each guarantees a reader.
void copyWordsAscending(std::uint32_t* to, const std::atomic<std::uint32_t>* from,
                        std::size_t count) noexcept;

// Stores count zero words at to, with the same promises as copyWordsAscending: the copy of an
// all-zero source without reading one.
void zeroWordsAscending(std::uint32_t* to, std::size_t count) noexcept;

// The copies a build may have, slowest first. copyWordsAscending takes the fastest one that
// the build has and the processor can run; tests run each of them.
enum class WordCopy { wordByWord, sse2, avx };

// Whether this build has copy and the processor it runs on can run it.
[[nodiscard]] bool canCopyWith(WordCopy copy) noexcept;

// copyWordsAscending and zeroWordsAscending with the given copy; canCopyWith(copy) must hold.
void copyWordsWith(WordCopy copy, std::uint32_t* to, const std::atomic<std::uint32_t>* from,
                   std::size_t count) noexcept;
void zeroWordsWith(WordCopy copy, std::uint32_t* to, std::size_t count) noexcept;
