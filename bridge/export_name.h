#pragma once

// Gives an exported function its symbol name. C++ reserves the name main, so the entry has a C++
// name of its own and the symbol name is attached here: by an asm label on ELF targets, where
// hidden visibility plus a version script keep every other symbol local; on Windows by the
// module-definition file exports.def, which names the library's only export.
#if defined(_WIN32)
#define PLUGIN_EXPORT(symbol)
#else
#define PLUGIN_EXPORT(symbol) __asm__(symbol) __attribute__((visibility("default")))
#endif
