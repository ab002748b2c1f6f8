#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/universe.h"

// The grand master of --master: one level from 0 to 1 that scales every slot of every universe
// sent, the two slots of a --wide pair as the one 16-bit value they carry. The level is kept in
// millionths, so that the scaling is whole-number arithmetic, the same on every platform, and
// exact for a level written with up to six decimals (a percentage with up to four).
class GrandMaster {
 public:
  static constexpr std::uint32_t kFull = 1'000'000;

  GrandMaster() = default;
  explicit GrandMaster(std::uint32_t millionths) noexcept : millionths(millionths) {}

  // A fraction from 0 to 1 ("0.5") or a percentage from 0% to 100% ("50%"), rounded to the
  // nearest millionth; nothing, with reason set, for any other text.
  static std::optional<GrandMaster> parse(std::string_view text, std::string& reason);

  [[nodiscard]] bool full() const noexcept { return millionths == kFull; }

  // Scales the slots of one universe: each slot, and each wide pair's 16-bit value, times the
  // level, rounded to the nearest whole step with halves up. A full master changes nothing, a
  // master of 0 sends every slot at 0. The fine slot of a pair is never scaled on its own.
  void apply(Universe& slots, const WideChannels& wide) const noexcept;

  // The level as a percentage without trailing zeros, for the status line: "50%", "33.3333%".
  [[nodiscard]] std::string text() const;

  bool operator==(const GrandMaster&) const = default;

 private:
  [[nodiscard]] std::uint32_t scaled(std::uint32_t value) const noexcept {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) * millionths + kFull / 2) /
                                      kFull);
  }

  std::uint32_t millionths = kFull;
};
