/*
 * Loads a plug-in library, finds its entry function, and wraps the effect record that the entry
 * returns in an object that owns both. load checks the path, opens the library and hands the entry
 * to create, which checks the record before sending effOpen. From then on each call goes through
 * function pointers in the record, whose code lies in the library, so effClose must come before
 * the unload. Failures give an empty instance and a one-line error, and an empty instance must not
 * be used for calls into the plug-in.
 */
#include "tools/plughost/hosted_plugin.h"

#include <array>
#include <filesystem>
#include <utility>

#include "host/opcodes.h"
#include "tools/plughost/library_format.h"
#include "tools/plughost/offline_host.h"
#include "tools/plughost/text_output.h"

namespace {

constexpr std::size_t kTextBufferBytes = 1024;

// Why a record cannot be driven, or an empty text when it can.
std::string recordFault(const AEffect& effect) {
  // The magic comes first: without it the memory is no effect record, and its function pointers
  // mean nothing.
  if (effect.magic != kEffectMagic) {
    return "bad magic " + hex32(effect.magic) + " in the effect record (expected " +
           hex32(kEffectMagic) + " 'VstP')";
  }
  if (effect.dispatcher == nullptr) return "the effect record has no dispatcher";
  if (effect.setParameter == nullptr || effect.getParameter == nullptr) {
    return "the effect record has no parameter functions";
  }
  return {};
}

// Why the loader refused file: the library's format when this plughost cannot load that format at
// all, else the loader's own reason.
std::string unloadableReason(const std::string& file, const std::string& loaderReason) {
  // A library of the right format that lacks a dependency gives an empty mismatch, so the loader's
  // reason is shown; so does a file whose header cannot be read.
  const std::optional<LibraryFormat> format = readLibraryFormat(file);
  const std::string mismatch = format ? mismatchText(*format, loadableFormat()) : std::string{};
  return mismatch.empty() ? "not a loadable library (" + loaderReason + ")" : mismatch;
}

}  // namespace

PluginEntry findPluginEntry(const DynamicLibrary& library) {
  // The order decides: a library that exports both names is entered through VSTPluginMain.
  for (const char* name : {"VSTPluginMain", "main"}) {
    if (void* address = library.symbol(name)) return reinterpret_cast<PluginEntry>(address);
  }
  return nullptr;
}

HostedPlugin HostedPlugin::load(const std::string& path, std::string& error) {
  // The overloads that take an error code do not throw on file system errors; a path that cannot
  // be examined ends as "no such file".
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    error = path + ": no such file";
    return {};
  }
  if (!std::filesystem::is_regular_file(path, ignored)) {
    error = path + ": not a file";
    return {};
  }
  // An absolute path, so the loader opens this file and never searches its library path.
  const std::string file = std::filesystem::absolute(path, ignored).string();
  std::string reason;
  DynamicLibrary library = DynamicLibrary::open(file, reason);
  if (!library) {
    error = path + ": " + unloadableReason(file, reason);
    return {};
  }
  const PluginEntry entry = findPluginEntry(library);
  if (entry == nullptr) {
    error = path + ": no entry symbol (exports neither VSTPluginMain nor main)";
    return {};
  }
  HostedPlugin plugin = create(entry, path, error);
  // create has already run plug-in code by now; the move hands over only the handle, so the
  // addresses in the record stay valid.
  plugin.library = std::move(library);
  return plugin;
}

HostedPlugin HostedPlugin::create(PluginEntry entry, const std::string& label, std::string& error) {
  // The entry may call the host back before it returns, so the offline host must be configured
  // earlier.
  AEffect* effect = entry(&offlineHostCallback);
  if (effect == nullptr) {
    error = label + ": the entry returned no effect record";
    return {};
  }
  if (const std::string fault = recordFault(*effect); !fault.empty()) {
    // A record that fails the check is not called at all, not even to close it.
    error = label + ": " + fault;
    return {};
  }
  // From here the destructor sends effClose, which pairs with the effOpen below.
  HostedPlugin plugin({}, effect);
  plugin.dispatch(effOpen);
  return plugin;
}

HostedPlugin::~HostedPlugin() { close(); }

// Emptying other keeps effClose to one per record: its destructor then finds nothing to close.
HostedPlugin::HostedPlugin(HostedPlugin&& other) noexcept
    : library(std::move(other.library)), effect(std::exchange(other.effect, nullptr)) {}

HostedPlugin& HostedPlugin::operator=(HostedPlugin&& other) noexcept {
  if (this != &other) {
    // The old instance is closed while its own library is still loaded; replacing the library
    // first would unload the code that effClose runs.
    close();
    library = std::move(other.library);
    effect = std::exchange(other.effect, nullptr);
  }
  return *this;
}

VstIntPtr HostedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) const {
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void HostedPlugin::setParameter(VstInt32 index, float value) const {
  effect->setParameter(effect, index, value);
}

float HostedPlugin::getParameter(VstInt32 index) const {
  return effect->getParameter(effect, index);
}

// By the VST 2 interface process adds to what outputs already holds, while processReplacing
// overwrites it.
void HostedPlugin::process(float** inputs, float** outputs, VstInt32 frames) const {
  effect->process(effect, inputs, outputs, frames);
}

void HostedPlugin::processReplacing(float** inputs, float** outputs, VstInt32 frames) const {
  effect->processReplacing(effect, inputs, outputs, frames);
}

std::string HostedPlugin::text(VstInt32 opcode, VstInt32 index) const {
  std::array<char, kTextBufferBytes> buffer{};
  dispatch(opcode, index, 0, buffer.data());
  // Ends the text inside the buffer even if the plug-in filled it to the last byte; at most 1023
  // characters come back.
  buffer.back() = '\0';
  return buffer.data();
}

void HostedPlugin::close() {
  // The record dies with effClose; the library may only go after it.
  if (effect != nullptr) dispatch(effClose);
  // A second close, or the destructor after a close, finds null here and sends nothing.
  effect = nullptr;
  library.close();
}
