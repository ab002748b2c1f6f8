// The tests that drive Ardour 7: a headless session, run by ardour7-lua on the Dummy backend,
// plays automation into the plug-ins (ardour_session_test.cpp), and the whole chain from Ardour
// through the block and dmxout to olad (ardour_chain_test.cpp). Ardour is a black box here: only
// its Lua session tool and its plug-in scanner are run.
//
// Where Ardour is not installed the tests are skipped with the reason, printed as "ARDOUR
// MISSING: ..."; where peers are required (DMX_REQUIRE_PEER_PLUGINS or CI=true) they fail.

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge/dmx_frame.h"
#include "tests/bridge/ardour/ardour_world.h"
#include "tests/support/peers_required.h"
#include "tests/support/work_folder.h"

namespace {

ArdourWorld* world = nullptr;

class ArdourEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    if (!world->sandbox.privateShm) {
      (void)std::fprintf(
          stderr, "note: no private /dev/shm here; the tests use the machine's shared block\n");
    }
    world->ardour = std::make_unique<ArdourHost>(ARDOUR_LUA_PROGRAM, ARDOUR_VST_SCANNER,
                                                 ARDOUR_SESSION_SCRIPT, world->workDir);
    world->unavailable = world->ardour->missing();
    if (!world->unavailable.empty()) {
      if (peersRequired()) FAIL() << world->unavailable;
      (void)std::printf("ARDOUR MISSING: %s\n", world->unavailable.c_str());
      return;
    }
    const std::string problem = world->ardour->prepare(
        {{DMX_PLUGIN_LIBRARY, kBridgeId}, {DMX_LIVE_PLUGIN_LIBRARY, kLiveId}});
    if (!problem.empty()) {
      world->unavailable = "Ardour could not be prepared";
      FAIL() << problem;
    }
  }
};

}  // namespace

ArdourWorld& ardourWorld() { return *world; }

void ArdourTest::SetUp() {
  if (!world->unavailable.empty()) GTEST_SKIP() << world->unavailable;
  if (shm_unlink((std::string("/") + kFrameMappingName).c_str()) != 0) {
    ASSERT_EQ(errno, ENOENT);
  }
}

int main(int argc, char** argv) {
  // Before anything else, so that every process started from here on shares the namespaces.
  ArdourWorld state{enterSandbox(OLAD_TEST_USER), {}, {}, {}};
  testing::InitGoogleTest(&argc, argv);
  const WorkFolder folder("ardour_tests");
  if (!folder.made()) return 1;
  state.workDir = folder.path();
  world = &state;
  testing::AddGlobalTestEnvironment(new ArdourEnvironment);
  const int result = RUN_ALL_TESTS();
  world = nullptr;
  folder.finish(result == 0, "the logs of Ardour, olad and dmxout");
  return result;
}
