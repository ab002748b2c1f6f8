/*
 * Tests how a library's format is read from the head of its file and how a library of the wrong
 * format is described. elfHead and peHead build headers in memory, written saves them to the
 * temporary folder, and readLibraryFormat must give the kind, width and machine, or nothing.
 * mismatchText is checked on pairs of formats without files. The last tests bring in the built
 * plug-in and HostedPlugin::load.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tools/plughost/hosted_plugin.h"
#include "tools/plughost/library_format.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Kind = LibraryFormat::Kind;

// The first bytes of an ELF file: identification, class, byte order, e_machine.
Bytes elfHead(unsigned char bits, unsigned char order, std::uint16_t machine) {
  Bytes head(64, 0);
  head[0] = 0x7F;
  head[1] = 'E';
  head[2] = 'L';
  head[3] = 'F';
  head[4] = bits == 32 ? 1 : 2;
  head[5] = order;
  head[6] = 1;
  const bool little = order == 1;
  // The machine number fills bytes 18 and 19 in the file's own byte order. Machine 21 in big
  // endian is 0 then 21; a reader that ignored the order would get 21 * 256 = 5376.
  head[little ? 18 : 19] = static_cast<unsigned char>(machine & 0xFFU);
  head[little ? 19 : 18] = static_cast<unsigned char>(machine >> 8U);
  return head;
}

// A DOS stub pointing at a PE header with Machine and the optional header's magic.
Bytes peHead(std::uint16_t machine, std::uint16_t magic) {
  Bytes head(0x100, 0);
  head[0] = 'M';
  head[1] = 'Z';
  // Offset 0x3C holds the position of the PE header as a little-endian number. Its upper bytes
  // stay 0, so this one byte makes it 0x80.
  head[0x3C] = 0x80;
  head[0x80] = 'P';
  head[0x81] = 'E';
  head[0x84] = static_cast<unsigned char>(machine & 0xFFU);
  head[0x85] = static_cast<unsigned char>(machine >> 8U);
  // The 4-byte signature and the 20-byte file header come first, so the optional header starts at
  // 0x80 + 4 + 20 = 0x98.
  head[0x98] = static_cast<unsigned char>(magic & 0xFFU);
  head[0x99] = static_cast<unsigned char>(magic >> 8U);
  return head;
}

std::string written(const Bytes& bytes, const std::string& name) {
  const std::string path = testing::TempDir() + name;
  // Binary mode keeps Windows from changing newline bytes, and trunc drops what an earlier run
  // left. The stream closes when the function returns, so the bytes are in the file before the
  // caller reads it.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

struct HeaderCase {
  const char* what;
  Bytes bytes;
  std::optional<LibraryFormat> format;
};

class Headers : public testing::TestWithParam<HeaderCase> {};

TEST_P(Headers, TellTheLibrarysFormat) {
  // The hash turns the description, spaces included, into digits that fit a file name.
  const std::string name = std::to_string(std::hash<std::string>{}(GetParam().what));
  const std::string path = written(GetParam().bytes, "plughost_header_" + name);
  EXPECT_EQ(readLibraryFormat(path), GetParam().format) << GetParam().what;
}

// An unfamiliar machine number is still a format, as the big endian case shows. An unknown byte
// order or optional header magic gives none, and neither does a file that ends before offset 0x3C.
INSTANTIATE_TEST_SUITE_P(
    Plughost, Headers,
    testing::Values(
        HeaderCase{"ELF 64-bit x86-64", elfHead(64, 1, kElfX86_64),
                   LibraryFormat{Kind::elf, 64, kElfX86_64}},
        HeaderCase{"ELF 32-bit x86", elfHead(32, 1, kElfX86),
                   LibraryFormat{Kind::elf, 32, kElfX86}},
        HeaderCase{"ELF big endian", elfHead(64, 2, 21), LibraryFormat{Kind::elf, 64, 21}},
        HeaderCase{"ELF of no known byte order", elfHead(64, 3, kElfX86_64), std::nullopt},
        HeaderCase{"PE 32-bit x86", peHead(kPeX86, 0x10B), LibraryFormat{Kind::pe, 32, kPeX86}},
        HeaderCase{"PE 64-bit x86-64", peHead(kPeX86_64, 0x20B),
                   LibraryFormat{Kind::pe, 64, kPeX86_64}},
        HeaderCase{"PE 64-bit ARM64", peHead(kPeArm64, 0x20B),
                   LibraryFormat{Kind::pe, 64, kPeArm64}},
        HeaderCase{"PE of no known optional header", peHead(kPeX86, 0x107), std::nullopt},
        HeaderCase{"a DOS program without PE header", Bytes{'M', 'Z', 0, 0}, std::nullopt},
        HeaderCase{"a text", Bytes{'0', ' ', '1', ' ', '0', '.', '5', '\n'}, std::nullopt},
        HeaderCase{"an empty file", Bytes{}, std::nullopt}));

struct MismatchCase {
  LibraryFormat file;
  LibraryFormat own;
  const char* text;
};

constexpr LibraryFormat kLinux64{Kind::elf, 64, kElfX86_64};
constexpr LibraryFormat kWindows32{Kind::pe, 32, kPeX86};
constexpr LibraryFormat kWindows64{Kind::pe, 64, kPeX86_64};

class Mismatches : public testing::TestWithParam<MismatchCase> {};

TEST_P(Mismatches, SayWhichPlughostLoadsTheLibrary) {
  EXPECT_EQ(mismatchText(GetParam().file, GetParam().own), GetParam().text);
}

// Equal formats give an empty text. Equal width is not enough, as the Linux library on 64-bit
// Windows shows. The program is called plughost.exe when the running one is a Windows build, and a
// machine without a name is printed in decimal: 0x1234 is 4660.
INSTANTIATE_TEST_SUITE_P(
    Plughost, Mismatches,
    testing::Values(
        MismatchCase{kLinux64, kLinux64, ""}, MismatchCase{kWindows32, kWindows32, ""},
        MismatchCase{kWindows32, kLinux64,
                     "a 32-bit Windows DLL (x86), which this 64-bit plughost cannot load: use the "
                     "32-bit plughost.exe (the win32 package)"},
        MismatchCase{kWindows64, kWindows32,
                     "a 64-bit Windows DLL (x86-64), which this 32-bit plughost.exe cannot load: "
                     "use the 64-bit plughost.exe (the win64 package)"},
        MismatchCase{kWindows32, kWindows64,
                     "a 32-bit Windows DLL (x86), which this 64-bit plughost.exe cannot load: use "
                     "the 32-bit plughost.exe (the win32 package)"},
        MismatchCase{kLinux64, kWindows64,
                     "a 64-bit ELF library for Linux (x86-64), which this 64-bit plughost.exe "
                     "cannot load: use the Linux plughost"},
        MismatchCase{{Kind::elf, 32, kElfX86},
                     kLinux64,
                     "a 32-bit ELF library for Linux (x86), which this 64-bit plughost cannot "
                     "load: it needs a 32-bit host for x86"},
        MismatchCase{{Kind::elf, 64, kElfArm64},
                     kLinux64,
                     "a 64-bit ELF library for Linux (ARM64), which this 64-bit plughost cannot "
                     "load: it needs a 64-bit host for ARM64"},
        MismatchCase{{Kind::pe, 64, 0x1234},
                     kWindows64,
                     "a 64-bit Windows DLL (machine 4660), which this 64-bit plughost.exe cannot "
                     "load: it needs a 64-bit host for its machine"}));

TEST(LibraryFormats, TheBuiltPlugInIsOfTheFormatThisPlughostLoads) {
  // An empty optional equals no format, so a library whose header is not recognised fails here
  // too.
  EXPECT_EQ(readLibraryFormat(DMX_PLUGIN_LIBRARY), loadableFormat());
}

// Whatever this plughost is, a DLL of the other Windows width is one it cannot load, and the
// loader's refusal gives way to the file's format.
TEST(LibraryFormats, ALibraryOfAnotherFormatIsNamedAsSuch) {
  // A 32-bit Windows plughost gets a 64-bit DLL; any other, Linux included, gets a 32-bit one.
  const LibraryFormat other = loadableFormat() == kWindows32 ? kWindows64 : kWindows32;
  const std::string path =
      written(peHead(other.machine, other.bits == 32 ? 0x10B : 0x20B), "plughost_other_width.dll");
  std::string error;
  EXPECT_FALSE(HostedPlugin::load(path, error));
  EXPECT_EQ(error, path + ": " + mismatchText(other, loadableFormat()));
}

}  // namespace
