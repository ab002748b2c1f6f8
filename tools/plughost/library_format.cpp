/*
 * Tells from a file's first bytes whether it is an ELF or a PE library, its width and its
 * processor, and turns a mismatch with the running program into advice. readLibraryFormat reads a
 * fixed-size head and passes it to the ELF or the PE reader; the PE reader follows an offset in
 * the head to a second block. mismatchText compares the result with the program's own format and
 * names a shipped host that fits, or else describes the host needed. Anything unreadable or
 * unknown gives no format rather than an error.
 */
#include "tools/plughost/library_format.h"

#include <array>
#include <fstream>
#include <vector>

namespace {

// Kind is part of the key because ELF and PE number their machines independently.
struct MachineName {
  LibraryFormat::Kind kind;
  std::uint16_t machine;
  const char* name;
};

constexpr std::array kMachineNames = {
    MachineName{LibraryFormat::Kind::elf, kElfX86, "x86"},
    MachineName{LibraryFormat::Kind::elf, kElfX86_64, "x86-64"},
    MachineName{LibraryFormat::Kind::elf, kElfArm, "ARM"},
    MachineName{LibraryFormat::Kind::elf, kElfArm64, "ARM64"},
    MachineName{LibraryFormat::Kind::pe, kPeX86, "x86"},
    MachineName{LibraryFormat::Kind::pe, kPeX86_64, "x86-64"},
    MachineName{LibraryFormat::Kind::pe, kPeArm, "ARM"},
    MachineName{LibraryFormat::Kind::pe, kPeArm64, "ARM64"},
};

// The plughost builds this project ships, and the package each comes in.
struct ShippedHost {
  // Compared as a whole, so kind, width and machine must all agree before this host is
  // recommended.
  LibraryFormat format;
  const char* name;
};

constexpr std::array kShippedHosts = {
    ShippedHost{{LibraryFormat::Kind::elf, 64, kElfX86_64}, "the Linux plughost"},
    ShippedHost{{LibraryFormat::Kind::pe, 32, kPeX86},
                "the 32-bit plughost.exe (the win32 package)"},
    ShippedHost{{LibraryFormat::Kind::pe, 64, kPeX86_64},
                "the 64-bit plughost.exe (the win64 package)"},
};

// ELF: identification, class at 4 (1: 32-bit, 2: 64-bit), byte order at 5 (1: little endian,
// 2: big endian), e_machine at 18. PE: "MZ", the offset of the PE header at 0x3C, "PE\0\0",
// Machine right after it, the optional header's magic 20 bytes later (0x10B: 32-bit, 0x20B:
// 64-bit).
constexpr std::size_t kHeadBytes = 64;
constexpr std::size_t kPeOffsetAt = 0x3C;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe64Magic = 0x20B;

// All or nothing: a file that ends early gives an empty vector, never a partly filled one. Callers
// therefore check empty() once and may then index up to count.
std::vector<unsigned char> readBytes(std::ifstream& file, std::size_t at, std::size_t count) {
  std::vector<unsigned char> bytes(count);
  file.seekg(static_cast<std::streamoff>(at));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  if (file.gcount() != static_cast<std::streamsize>(count)) bytes.clear();
  // A short read sets the stream's end and fail flags, which would make later reads fail too.
  file.clear();
  return bytes;
}

// The low byte comes first: 0x4C, 0x01 gives 0x4C | 0x100 = 0x014C, which is kPeX86. The caller
// makes sure that at + 1 lies inside bytes.
std::uint16_t little16(const std::vector<unsigned char>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}

std::uint32_t little32(const std::vector<unsigned char>& bytes, std::size_t at) {
  // The upper half is widened before the shift; as a plain int, a half of 0x8000 or more would not
  // fit after moving up 16 bits.
  return little16(bytes, at) | (static_cast<std::uint32_t>(little16(bytes, at + 2)) << 16U);
}

std::optional<LibraryFormat> elfFormat(const std::vector<unsigned char>& head) {
  const int bits = head[4] == 1 ? 32 : head[4] == 2 ? 64 : 0;
  if (bits == 0 || (head[5] != 1 && head[5] != 2)) return std::nullopt;
  // The machine number is stored in the file's own byte order: 62 is 0x3E, 0x00 in a little-endian
  // file and 0x00, 0x3E in a big-endian one.
  const auto machine =
      head[5] == 1 ? little16(head, 18) : static_cast<std::uint16_t>((head[18] << 8U) | head[19]);
  return LibraryFormat{LibraryFormat::Kind::elf, bits, machine};
}

std::optional<LibraryFormat> peFormat(std::ifstream& file, const std::vector<unsigned char>& head) {
  // 26 bytes reach just past the optional header's magic: 4 for the signature, 20 for the file
  // header, 2 for the magic at 24. An offset beyond the end of the file gives an empty block and
  // so no format.
  const std::vector<unsigned char> pe = readBytes(file, little32(head, kPeOffsetAt), 26);
  if (pe.empty() || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return std::nullopt;
  const std::uint16_t magic = little16(pe, 24);
  // The width comes from the magic, not from the machine number, so it is known for processors
  // missing from the name table too.
  const int bits = magic == kPe32Magic ? 32 : magic == kPe64Magic ? 64 : 0;
  if (bits == 0) return std::nullopt;
  return LibraryFormat{LibraryFormat::Kind::pe, bits, little16(pe, 4)};
}

const char* machineName(const LibraryFormat& format) {
  for (const MachineName& entry : kMachineNames) {
    if (entry.kind == format.kind && entry.machine == format.machine) return entry.name;
  }
  // Both callers replace null with wording of their own, so an unlisted processor still gets a
  // full message.
  return nullptr;
}

std::string programName(const LibraryFormat& own) {
  return own.kind == LibraryFormat::Kind::pe ? "plughost.exe" : "plughost";
}

}  // namespace

std::optional<LibraryFormat> readLibraryFormat(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::vector<unsigned char> head = readBytes(file, 0, kHeadBytes);
  // A file shorter than 64 bytes ends here, which lets the checks below and both readers index the
  // head freely.
  if (head.empty()) return std::nullopt;
  if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return elfFormat(head);
  if (head[0] == 'M' && head[1] == 'Z') return peFormat(file, head);
  return std::nullopt;
}

std::string describeFormat(const LibraryFormat& format) {
  const char* machine = machineName(format);
  const std::string kind =
      format.kind == LibraryFormat::Kind::pe ? "Windows DLL" : "ELF library for Linux";
  // An ELF machine outside the table, say 243, reads "a 64-bit ELF library for Linux (machine
  // 243)".
  return "a " + std::to_string(format.bits) + "-bit " + kind + " (" +
         (machine != nullptr ? machine : "machine " + std::to_string(format.machine)) + ")";
}

std::string mismatchText(const LibraryFormat& format, const LibraryFormat& own) {
  if (format == own) return {};
  std::string text = describeFormat(format) + ", which this " + std::to_string(own.bits) + "-bit " +
                     programName(own) + " cannot load: ";
  // A 64-bit ARM64 ELF library matches no shipped host, so its text ends with "it needs a 64-bit
  // host for ARM64".
  for (const ShippedHost& host : kShippedHosts) {
    if (host.format == format) return text + "use " + host.name;
  }
  const char* machine = machineName(format);
  return text + "it needs a " + std::to_string(format.bits) + "-bit host for " +
         (machine != nullptr ? machine : "its machine");
}
