#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "bridge/block_follower.h"
#include "bridge/dmx_frame.h"
#include "bridge/frame_image.h"
#include "host/effect_core_ext.h"

// The plug-in: 512 automatable parameters, one per DMX512 channel. Asking for a channel's
// display text publishes the channel's level times 255 into the shared block that the DMX
// output program reads.
//
// Threads: a host may call any operation from any of its threads. Levels and frame entries are
// read and written as whole 32-bit atomics, so no reader ever sees a torn value. The program
// name is not synchronised: hosts set and read it from one thread.
class DmxBridge : public EffectCoreExt {
 public:
  static constexpr VstInt32 kUniqueId = 0x52554B2B;  // 'RUK+'
  static constexpr VstInt32 kNumPrograms = 1;
  static constexpr VstInt32 kNumInputs = 2;
  static constexpr VstInt32 kNumOutputs = 2;
  static constexpr std::size_t kProgramNameBytes = 32;
  static constexpr const char kDefaultProgramName[] = "Luminastrator";

  // An instance that publishes into the block the process follows (processBlock()).
  explicit DmxBridge(audioMasterCallback hostCallback) noexcept;
  // An instance that publishes into the block that block follows, which must outlive it; tests
  // use it for blocks of their own names, or to stand in for a block in some odd state.
  DmxBridge(audioMasterCallback hostCallback, BlockFollower& block) noexcept;
  ~DmxBridge() override;

  void setParameter(VstInt32 index, float value) noexcept override;
  float getParameter(VstInt32 index) noexcept override;
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept override;
  void setProgramName(char* name) noexcept override;
  void getProgramName(char* name) noexcept override;
  void getParamLabel(VstInt32 index, char* label) noexcept override;
  void getParamDisplay(VstInt32 index, char* text) noexcept override;
  void getParamName(VstInt32 index, char* text) noexcept override;

 protected:
  // An instance with numParams parameters, the kChannelCount channels first: a class that adds
  // parameters of its own after them answers every operation for those itself.
  DmxBridge(audioMasterCallback hostCallback, BlockFollower& block, VstInt32 numParams) noexcept;

  // What a display request of channel (below kChannelCount) does: writes its DMX value as text,
  // stores its entry in the frame image and publishes the whole image into block, looking at the
  // block first when a look is due.
  void showAndPublish(std::size_t channel, char* text, BlockFollower& block) noexcept;

  // Sets every channel's entry in the frame image to its current level times 255: the entry a
  // display request of that channel would store. Takes no lock and allocates nothing.
  void refreshEveryEntry() noexcept;

  // Copies the whole frame image into block, as its follower has it now: atomic loads only, no
  // system call, no lock.
  void publishFrameTo(const BlockFollower& block) noexcept;

 private:
  // Writes a channel's DMX value, cut to a whole number, as its display text: through
  // formatInteger, or "NaN" for a level that is not a number.
  void writeDmxValue(double product, char* text) noexcept;

  BlockFollower& frameBlock;
  FrameImage frameImage;
  std::array<std::atomic<float>, kChannelCount> levels{};
  char programName[kProgramNameBytes]{};
};
