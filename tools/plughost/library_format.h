#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What kind of library a file is, read from its header: an ELF shared object (Linux) or a PE DLL
// (Windows), its width and the processor it is built for. plughost reads it when the loader
// refuses a file, to say which plughost can load it instead of the loader's "invalid ELF header"
// or "Bad EXE format".

struct LibraryFormat {
  enum class Kind { elf, pe };
  Kind kind = Kind::elf;
  int bits = 64;
  // The header's machine number: ELF e_machine, PE Machine.
  std::uint16_t machine = 0;
  friend bool operator==(const LibraryFormat&, const LibraryFormat&) = default;
};

// ELF and PE machine numbers that plughost names.
inline constexpr std::uint16_t kElfX86 = 3;
inline constexpr std::uint16_t kElfX86_64 = 62;
inline constexpr std::uint16_t kElfArm = 40;
inline constexpr std::uint16_t kElfArm64 = 183;
inline constexpr std::uint16_t kPeX86 = 0x014C;
inline constexpr std::uint16_t kPeX86_64 = 0x8664;
inline constexpr std::uint16_t kPeArm = 0x01C4;
inline constexpr std::uint16_t kPeArm64 = 0xAA64;

// The format of the file at path; nothing when it is neither ELF nor PE, or cannot be read.
std::optional<LibraryFormat> readLibraryFormat(const std::string& path);

// The format this plughost loads (implemented with the platform's loader).
LibraryFormat loadableFormat();

// "a 32-bit Windows DLL (x86)", "a 64-bit ELF library for Linux (x86-64)".
std::string describeFormat(const LibraryFormat& format);

// Why a plughost that loads own cannot load a library of format, and which one can: "a 32-bit
// Windows DLL (x86), which this 64-bit plughost.exe cannot load: use the 32-bit plughost.exe
// (the win32 package)". Empty when own loads format.
std::string mismatchText(const LibraryFormat& format, const LibraryFormat& own);
