#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/bridge/ardour/ardour_host.h"
#include "tests/tools/dmxout/e2e/sandbox.h"

// What every Ardour test shares: the namespaces it runs in (sandbox.h), its work folder, and one
// Ardour prepared with both plug-ins scanned.
struct ArdourWorld {
  Sandbox sandbox;
  std::string workDir;
  std::unique_ptr<ArdourHost> ardour;
  // Why the tests cannot drive Ardour here; empty when they can.
  std::string unavailable;
};

ArdourWorld& ardourWorld();

inline constexpr std::int32_t kBridgeId = 0x52554B2B;  // 'RUK+'
inline constexpr std::int32_t kLiveId = 0x52554B4C;    // 'RUKL'

// Every Ardour test: skipped, with the reason shown, when Ardour is not installed (where Ardour
// is required the run has failed already), and started without a block, as on a machine where
// no plug-in has run yet.
class ArdourTest : public testing::Test {
 protected:
  void SetUp() override;
};
