#pragma once

#include <cstddef>

// Keeps the process alive when a shared-memory object it maps is made smaller by another program.
// On POSIX systems an access to a page of a shared mapping that lies wholly past the end of its
// object raises SIGBUS, which kills the process. For the address ranges registered here, a
// SIGBUS handler replaces the faulting pages, up to the end of the range, with private anonymous
// memory, so the access goes through (a write lands in memory nobody reads, a read sees zeros)
// and the range is flagged as broken; the owner of the range maps the object anew at its next
// look. A SIGBUS outside every guarded range goes to the handler that was there before, or gets
// the action the system would have taken, exactly as if this guard did not exist.
//
// The handler is installed when the first range is guarded and removed again when the last one
// goes, if it is still the process's handler then. It takes no lock and allocates nothing: the
// ranges live in a fixed table of atomics. Registration and removal take a lock of their own;
// they happen when a block is mapped or released, never on a publication.
//
// POSIX only: Windows sections never shrink, so the Windows layer has no need of it.

// Guards [begin, begin + bytes) (page-aligned begin) and clears its broken flag. Guarding a range
// that is guarded already only clears the flag. Answers a token for the range, or -1 when the
// table is full or the handler could not be installed; a caller must then not map the object.
int guardMapping(void* begin, std::size_t bytes) noexcept;

// Whether a fault replaced pages of the range since it was guarded.
bool mappingBroken(int token) noexcept;

// Ends the guard of the range; -1 is ignored. Nothing may access the range unguarded after this
// unless the caller knows its object cannot shrink.
void unguardMapping(int token) noexcept;

// Keeps the chain of SIGBUS handlers whole: when a handler installed after ours may pass faults
// on to ours, the library that holds our handler must never be unloaded, so it is kept loaded
// for the rest of the process. Cheap (one query of the signal action); the plug-in calls it at
// each look at its block.
void keepGuardChained() noexcept;
