#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/dmxout/fake_socket.h"
#include "tools/dmxout/ola/ola_sender.h"

// The olad sender against a fake link whose calls wait as long as the test says, as those of a
// stopped olad do: the loop's calls never wait for the link, frames olad has not taken yet give
// way to newer ones, and what the link finds becomes the sender's status lines.

namespace {

using std::chrono::milliseconds;
using Outcome = OlaLink::Opened::Outcome;

// Long enough for the sender's thread to get round to anything, on a loaded machine.
constexpr milliseconds kPatience{10000};

// What the fake link does and has done, shared with the test: the link belongs to the sender's
// thread, which may outlive the sender.
struct LinkScript {
  std::mutex mutex;
  std::condition_variable changed;
  // open and send wait while held; a held open gives up when abandoned, unless it is deaf (a
  // connect in the system, which nothing cuts short).
  bool openHeld = false;
  bool deaf = false;
  bool sendHeld = false;
  OlaLink::Opened answer{Outcome::open, OlaLink::Outputs{1}};
  bool sendFails = false;
  std::deque<OlaLink::Outputs> news;
  // What it was asked: "open", "close", and each frame's slot 1 as "send N".
  std::vector<std::string> calls;

  void set(const std::function<void(LinkScript&)>& change) {
    const std::lock_guard lock(mutex);
    change(*this);
    changed.notify_all();
  }
  std::vector<std::string> callsSoFar() {
    const std::lock_guard lock(mutex);
    return calls;
  }
};

class FakeLink final : public OlaLink {
 public:
  explicit FakeLink(std::shared_ptr<LinkScript> script) : script(std::move(script)) {}

  Opened open(const std::atomic<bool>& abandon) override {
    std::unique_lock lock(script->mutex);
    script->calls.emplace_back("open");
    while (script->openHeld && (script->deaf || !abandon)) {
      script->changed.wait_for(lock, milliseconds(1));
    }
    return abandon && !script->deaf ? Opened{Outcome::silent, std::nullopt} : script->answer;
  }
  bool send(std::uint32_t /*universe*/, int /*priority*/, const Universe& slots) override {
    std::unique_lock lock(script->mutex);
    script->calls.push_back("send " + std::to_string(slots[0]));
    script->changed.wait(lock, [this] { return !script->sendHeld; });
    return !script->sendFails;
  }
  std::optional<Outputs> patchNews() override {
    const std::lock_guard lock(script->mutex);
    if (script->news.empty()) return std::nullopt;
    Outputs outputs = script->news.front();
    script->news.pop_front();
    return outputs;
  }
  void close() override {
    const std::lock_guard lock(script->mutex);
    script->calls.emplace_back("close");
  }

 private:
  std::shared_ptr<LinkScript> script;
};

Universe withFirstSlot(std::uint8_t value) {
  Universe slots{};
  slots[0] = value;
  return slots;
}

// Asks until the answer is true, for kPatience at most.
bool eventually(const std::function<bool()>& answer) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!answer()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

struct Bench {
  explicit Bench(std::vector<std::uint32_t> universes = {1})
      : sender(std::make_unique<OlaSender>(std::make_unique<FakeLink>(script), std::move(universes),
                                           clock)) {}

  // Connects as the loop does, asking again while the attempt goes on; what connect answered
  // last.
  bool connected() {
    bool answer = false;
    (void)eventually([&] {
      answer = sender->connect();
      return answer || !sender->connecting();
    });
    return answer;
  }

  std::shared_ptr<LinkScript> script = std::make_shared<LinkScript>();
  ManualClock clock;
  std::unique_ptr<OlaSender> sender;
};

const std::uint32_t kFirst[] = {1};
const std::string kConnected = "connected to olad: sending universe 1, 44 frames a second";
const std::string kNowhere =
    "olad has no output port patched to universe 1: the frames go nowhere (patch one with "
    "ola_patch or on olad's web page)";

}  // namespace

TEST(OlaSender, StartsWithWhatOladSaidOfThePatch) {
  const std::pair<std::optional<OlaLink::Outputs>, std::string> cases[] = {
      {OlaLink::Outputs{1}, kConnected},
      {OlaLink::Outputs{3}, kConnected},
      {std::nullopt, kConnected},  // an answer that was an error
      {OlaLink::Outputs{0}, "connected to olad, but " + kNowhere},
  };
  for (const auto& [outputs, line] : cases) {
    SCOPED_TRACE(line);
    Bench bench;
    const OlaLink::Opened answer{Outcome::open, outputs};
    bench.script->set([&](LinkScript& script) { script.answer = answer; });

    ASSERT_TRUE(bench.connected());

    EXPECT_EQ(bench.sender->startedLine(kFirst, false, 44), line);
  }
}

// olad stopped: the link's connect and its writes hang. The loop's calls come back at once all
// the same, and olad gets the newest frame once it goes on.
TEST(OlaSender, NeverWaitsForTheLinkAndHandsItTheNewestFrame) {
  Bench bench;
  bench.script->set([](LinkScript& script) { script.openHeld = true; });
  for (int i = 0; i < 100; ++i) {
    ASSERT_FALSE(bench.sender->connect());
    ASSERT_TRUE(bench.sender->connecting());
  }
  bench.script->set([](LinkScript& script) {
    script.openHeld = false;
    script.sendHeld = true;
  });
  ASSERT_TRUE(bench.connected());

  ASSERT_TRUE(bench.sender->send(1, 100, withFirstSlot(0)));
  ASSERT_TRUE(eventually([&] { return bench.script->callsSoFar().size() == 2; }));
  for (std::uint8_t i = 1; i < 100; ++i) ASSERT_TRUE(bench.sender->send(1, 100, withFirstSlot(i)));
  bench.script->set([](LinkScript& script) { script.sendHeld = false; });

  ASSERT_TRUE(eventually([&] { return bench.script->callsSoFar().back() == "send 99"; }));
  EXPECT_EQ(bench.script->callsSoFar(), (std::vector<std::string>{"open", "send 0", "send 99"}));
}

// With several universes, each universe's frame gives way only to a newer one of its own.
TEST(OlaSender, HandsTheLinkTheNewestFrameOfEachUniverse) {
  Bench bench({1, 2});
  ASSERT_TRUE(bench.connected());
  bench.script->set([](LinkScript& script) { script.sendHeld = true; });
  ASSERT_TRUE(bench.sender->send(1, 100, withFirstSlot(10)));
  ASSERT_TRUE(eventually([&] { return bench.script->callsSoFar().size() == 2; }));

  for (const auto& [universe, value] : {std::pair{1U, 11}, {2U, 20}, {1U, 12}, {2U, 21}}) {
    ASSERT_TRUE(bench.sender->send(universe, 100, withFirstSlot(static_cast<std::uint8_t>(value))));
  }
  bench.script->set([](LinkScript& script) { script.sendHeld = false; });

  ASSERT_TRUE(eventually([&] { return bench.script->callsSoFar().size() == 4; }));
  EXPECT_EQ(bench.script->callsSoFar(),
            (std::vector<std::string>{"open", "send 10", "send 12", "send 21"}));
}

TEST(OlaSender, CountsAnAttemptAsAFailureOnlyOnceItOutlastsItsGrace) {
  Bench bench;
  bench.script->set([](LinkScript& script) { script.openHeld = true; });
  ASSERT_FALSE(bench.sender->connect());
  ASSERT_TRUE(bench.sender->connecting());
  ASSERT_TRUE(eventually([&] { return bench.script->callsSoFar().size() == 1; }));

  bench.clock.advance(milliseconds(1999));
  EXPECT_FALSE(bench.sender->connect());
  EXPECT_TRUE(bench.sender->connecting());
  bench.clock.advance(milliseconds(1));
  EXPECT_FALSE(bench.sender->connect());
  EXPECT_FALSE(bench.sender->connecting());

  EXPECT_EQ(bench.sender->unreachableLine(),
            "olad does not answer (is it stopped or busy?); retrying");
  EXPECT_EQ(bench.script->callsSoFar(), std::vector<std::string>{"open"})
      << "one attempt at a time";
  bench.script->set([](LinkScript& script) { script.openHeld = false; });
  EXPECT_TRUE(eventually([&] { return bench.sender->connect(); }));
}

TEST(OlaSender, SaysWhyItCannotReachOladAndTriesAgainWhenAsked) {
  const std::pair<Outcome, std::string> cases[] = {
      {Outcome::refused, "olad is not reachable (is it running?); retrying"},
      {Outcome::silent, "olad does not answer (is it stopped or busy?); retrying"},
  };
  for (const auto& [outcome, line] : cases) {
    SCOPED_TRACE(line);
    Bench bench;
    const OlaLink::Opened answer{outcome, std::nullopt};
    bench.script->set([&](LinkScript& script) { script.answer = answer; });

    EXPECT_FALSE(bench.connected());

    EXPECT_EQ(bench.sender->unreachableLine(), line);
    bench.script->set([](LinkScript& script) {
      script.answer = {Outcome::open, OlaLink::Outputs{1}};
    });
    EXPECT_TRUE(bench.connected());
    EXPECT_EQ(bench.script->callsSoFar(), (std::vector<std::string>{"open", "open"}));
  }
}

TEST(OlaSender, LosesTheConnectionWhenAFrameCannotBeWritten) {
  Bench bench;
  ASSERT_TRUE(bench.connected());
  bench.script->set([](LinkScript& script) { script.sendFails = true; });

  EXPECT_TRUE(bench.sender->send(1, 100, withFirstSlot(7)));  // handed over
  ASSERT_TRUE(eventually([&] { return bench.script->callsSoFar().size() == 3; }));
  EXPECT_FALSE(bench.sender->send(1, 100, withFirstSlot(8)));

  EXPECT_EQ(bench.sender->lostLine(), "lost the connection to olad; reconnecting");
  bench.script->set([](LinkScript& script) { script.sendFails = false; });
  EXPECT_TRUE(bench.connected());
  EXPECT_EQ(bench.script->callsSoFar(),
            (std::vector<std::string>{"open", "send 7", "close", "open"}));
}

TEST(OlaSender, SaysEachChangeOfThePatchOnce) {
  Bench bench;
  ASSERT_TRUE(bench.connected());
  const std::string lines[] = {
      kNowhere,  // 0
      "olad now has 2 output ports patched to universe 1: the frames go out again",
      "olad has no output port patched to universe 1: the frames go nowhere (patch one with "
      "ola_patch or on olad's web page)",
      "olad now has 1 output port patched to universe 1: the frames go out again",
  };
  bench.script->set([](LinkScript& script) {
    for (const unsigned outputs : {0, 0, 2, 3, 0, 1, 1}) script.news.push_back({outputs});
  });
  std::vector<std::string> said;

  // A frame and a look, as the loop has them, until every answer has been through.
  const auto frameAndLook = [&] {
    (void)bench.sender->send(1, 100, Universe{});
    if (auto line = bench.sender->routeNews()) said.push_back(*line);
  };
  (void)eventually([&] {
    frameAndLook();
    return said.size() == std::size(lines);
  });
  for (int i = 0; i < 10; ++i) frameAndLook();

  EXPECT_EQ(said, std::vector<std::string>(std::begin(lines), std::end(lines)));
}

// The loop's blackout on exit goes out before the connection closes.
TEST(OlaSender, WritesTheLastFrameBeforeItCloses) {
  Bench bench;
  ASSERT_TRUE(bench.connected());
  ASSERT_TRUE(bench.sender->send(1, 100, withFirstSlot(0)));
  bench.sender->disconnect();

  ASSERT_TRUE(eventually([&] { return bench.script->callsSoFar().back() == "close"; }));
  EXPECT_EQ(bench.script->callsSoFar(), (std::vector<std::string>{"open", "send 0", "close"}));
  EXPECT_FALSE(bench.sender->send(1, 100, Universe{}));
}

// A program that stops while olad is stopped must not hang in its end: an attempt that waits for
// olad's answer gives up, and one held in the system is left behind after the sender's second of
// grace, which this test waits out once.
TEST(OlaSender, EndsWhileTheLinkStillWaits) {
  for (const bool deaf : {false, true}) {
    SCOPED_TRACE(deaf ? "held in the system" : "waiting for olad's answer");
    Bench bench;
    bench.script->set([&](LinkScript& script) {
      script.openHeld = true;
      script.deaf = deaf;
    });
    ASSERT_FALSE(bench.sender->connect());
    ASSERT_TRUE(eventually([&] { return bench.script->callsSoFar().size() == 1; }));

    auto ended = std::async(std::launch::async, [&] { bench.sender.reset(); });

    EXPECT_EQ(ended.wait_for(kPatience), std::future_status::ready);
    // The thread left behind ends now, with the script it shares.
    bench.script->set([](LinkScript& script) { script.openHeld = false; });
  }
}
