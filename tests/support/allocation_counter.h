#pragma once

#include <cstddef>

// Counts the global operator new calls made on the calling thread, so that a test can show that
// an operation a host calls on its real-time or UI threads never allocates. Linking this file
// replaces the global allocation functions of the whole test program; they still allocate with
// malloc and only add the count.
//
// Sanitizer runtimes bring allocation functions of their own, which must stay in place: there
// nothing is replaced, and allocationCountingWorks() answers false.
bool allocationCountingWorks() noexcept;
std::size_t allocationsOnThisThread() noexcept;
