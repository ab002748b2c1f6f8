// dmxframe --watch in a real terminal: tmux runs it on a screen of a given size, and the test
// reads the screen back as a person would see it. The block is written here as a plug-in would,
// under its own name; a block already there is moved aside and put back afterwards.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/dmx_frame.h"
#include "tests/bridge/linux/other_program.h"
#include "tests/support/peers_required.h"

namespace {

using namespace std::chrono_literals;

// What a command printed on stdout, and its exit status.
struct Ran {
  int status;
  std::string out;
};

Ran run(const std::string& command) {
  // Through the shell on purpose: the commands are the test's own, tmux and dmxframe as a user
  // runs them.
  std::FILE* pipe = popen(command.c_str(), "r");  // NOLINT(cert-env33-c)
  if (pipe == nullptr) return {-1, {}};
  std::string out;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), got);
  return {pclose(pipe), out};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool tmuxPresent() { return run("command -v tmux >/dev/null 2>&1").status == 0; }

// A tmux server of the test's own, with one window of the given size running command.
class TmuxScreen {
 public:
  TmuxScreen(int columns, int rows, const std::string& command)
      : socket(testing::TempDir() + "dmxframe_tmux_" + std::to_string(getpid())) {
    const Ran started = run(tmux() + " new-session -d -x " + std::to_string(columns) + " -y " +
                            std::to_string(rows) + " '" + command + "' 2>&1");
    EXPECT_EQ(started.status, 0) << started.out;
    // The window keeps its size whatever clients attach.
    (void)run(tmux() + " set-option -g window-size manual 2>&1");
  }
  ~TmuxScreen() {
    (void)run(tmux() + " kill-server 2>/dev/null");
    (void)std::remove(socket.c_str());
  }
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // The visible screen, one text per row, trailing blanks dropped.
  [[nodiscard]] std::vector<std::string> screen() const {
    return linesOf(run(tmux() + " capture-pane -p").out);
  }
  // How many lines have scrolled off the top into the history.
  [[nodiscard]] int history() const {
    return static_cast<int>(std::strtol(
        run(tmux() + " display-message -p '#{history_size}'").out.c_str(), nullptr, 10));
  }
  // Polls the screen until seen holds for it, for at most five seconds.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& seen) const {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      if (seen(screen())) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  [[nodiscard]] std::string tmux() const { return "tmux -S '" + socket + "' -f /dev/null"; }
  std::string socket;
};

bool contains(const std::vector<std::string>& lines, const std::string& piece) {
  return std::ranges::any_of(
      lines, [&](const std::string& line) { return line.find(piece) != std::string::npos; });
}

std::string dump(const std::vector<std::string>& lines) {
  std::string text = "\n";
  for (const std::string& line : lines) text += "|" + line + "\n";
  return text;
}

// The block under its own name, written as a plug-in would.
class Block : public testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxPresent()) {
      if (peersRequired()) FAIL() << "tmux is not installed: apt-get install tmux";
      GTEST_SKIP() << "TMUX MISSING: apt-get install tmux";
    }
    aside.emplace(kFrameMappingName);
    ASSERT_FALSE(HasFailure());  // a block that cannot be moved aside ends the test here
  }
  void TearDown() override {
    if (view != nullptr) munmap(view, kFrameBytes);
  }

  void create() {
    const int fd = shm_open("/dmx512map_ruk", O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(ftruncate(fd, kFrameBytes), 0);
    void* base = mmap(nullptr, kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(base, MAP_FAILED);
    view = static_cast<float*>(base);
  }
  // Channel n (from 1) at the published float value.
  void publish(std::size_t channel, float value) { view[channel] = value; }

  std::optional<BlockSetAside> aside;
  float* view = nullptr;
};

struct ScreenCase {
  const char* name;
  int columns;
  int rows;
  const char* options;
  const char* lastRow;  // a piece of the screen's last row
};

void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

class WatchScreen : public Block, public testing::WithParamInterface<ScreenCase> {};

// The view keeps to the window: its title stays on the top row, nothing scrolls into the
// history however many frames it draws, and what does not fit is said on the last rows, with a
// hint that works with the view, wrapped to the width rather than cut.
TEST_P(WatchScreen, FitsTheTerminalAndRedrawsInPlace) {
  const ScreenCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(create());
  publish(1, 127.5F);
  publish(2, 255.0F);
  const TmuxScreen tmux(c.columns, c.rows, std::string(DMXFRAME_PROGRAM) + " --watch " + c.options);

  ASSERT_TRUE(tmux.waitFor([](const auto& lines) { return contains(lines, "dmx512map_ruk"); }))
      << dump(tmux.screen());
  std::this_thread::sleep_for(300ms);  // a dozen frames more
  const auto lines = tmux.screen();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.rows)) << dump(lines);
  EXPECT_TRUE(lines.front().starts_with("dmx512map_ruk")) << dump(lines);
  EXPECT_NE(lines.back().find(c.lastRow), std::string::npos) << dump(lines);
  EXPECT_EQ(tmux.history(), 0) << dump(lines);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WatchScreen,
    testing::Values(
        ScreenCase{"GridIn80x24", 80, 24, "",
                   "more lines: choose fewer channels with --channels A-B"},
        ScreenCase{"GridIn100x40", 100, 40, "", ""},
        ScreenCase{"SixteenChannelsIn80x24", 80, 24, "--channels 1-16", ""},
        ScreenCase{"RawIn80x24", 80, 24, "--raw", "choose fewer channels with --channels A-B"},
        ScreenCase{"GridIn40x12", 40, 12, "", "--channels A-B"},
        // At 50 columns the note and its hint take a row each.
        ScreenCase{"GridIn50x24", 50, 24, "", "choose fewer channels with --channels A-B"},
        ScreenCase{"BarsIn80x24", 80, 24, "--bars 1-64",
                   "more lines: choose fewer channels with --bars A-B"},
        ScreenCase{"BarsIn120x10", 120, 10, "--bars 1-8", ""},
        // Too narrow for a single raw value: said, wrapped, below the wrapped title.
        ScreenCase{"RawIn15x8", 15, 8, "--raw", "window has 15"}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// Each bar fills the width of the window, in proportion to its value.
TEST_F(Block, BarsFillTheWidthAndMarkAChange) {
  ASSERT_NO_FATAL_FAILURE(create());
  publish(1, 255.0F);
  const TmuxScreen tmux(60, 12, std::string(DMXFRAME_PROGRAM) + " --watch --bars 1-4");
  ASSERT_TRUE(tmux.waitFor([](const auto& lines) { return contains(lines, "   4   0"); }))
      << dump(tmux.screen());
  const auto lines = tmux.screen();
  EXPECT_EQ(lines[1], "   1 255  [" + std::string(48, '#') + "]") << dump(lines);
  EXPECT_EQ(lines[2], "   2   0  [" + std::string(48, ' ') + "]") << dump(lines);

  publish(2, 127.5F);
  EXPECT_TRUE(tmux.waitFor([](const auto& shown) {
    return shown.size() > 2 && shown[2].starts_with("   2 127* [#######################");
  })) << dump(tmux.screen());
  // The mark goes again a moment later.
  EXPECT_TRUE(tmux.waitFor([](const auto& shown) {
    return shown.size() > 2 && shown[2].starts_with("   2 127  [");
  })) << dump(tmux.screen());
}

struct NarrowCase {
  const char* name;
  const char* options;
  std::vector<std::string> rows;  // the screen's rows under the title and the header
};

void PrintTo(const NarrowCase& narrow, std::ostream* out) { *out << narrow.name; }

class NarrowScreen : public Block, public testing::WithParamInterface<NarrowCase> {};

// A window narrower than a whole row gets fewer channels a row, each row led by the number of its
// first channel: the values at the end of a row of 16 (4 raw) are not cut off.
TEST_P(NarrowScreen, ShowsEveryChannelInShorterRows) {
  const NarrowCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(create());
  publish(1, 127.5F);
  publish(2, 255.0F);
  publish(15, 255.0F);
  publish(16, 255.0F);
  const TmuxScreen tmux(60, 24, std::string(DMXFRAME_PROGRAM) + " --watch " + c.options);

  EXPECT_TRUE(tmux.waitFor([&](const auto& lines) {
    return lines.size() >= 2 + c.rows.size() &&
           std::equal(c.rows.begin(), c.rows.end(), lines.begin() + 2);
  })) << dump(tmux.screen());
}

INSTANTIATE_TEST_SUITE_P(Views, NarrowScreen,
                         testing::Values(NarrowCase{"Grid",
                                                    "--channels 1-16",
                                                    {"   1 127 255   0   0   0   0   0   0",
                                                     "   9   0   0   0   0   0   0 255 255"}},
                                         NarrowCase{"Raw",
                                                    "--raw --channels 13-16",
                                                    {"  13               0               0",
                                                     "  15             255             255"}}),
                         [](const testing::TestParamInfo<NarrowCase>& info) {
                           return std::string(info.param.name);
                         });

// The notice of a removed block is longer than a row: it is wrapped under the title, whole.
TEST_F(Block, SaysAWholeNoticeOfARemovedBlockUnderTheTitle) {
  ASSERT_NO_FATAL_FAILURE(create());
  const TmuxScreen tmux(80, 24, std::string(DMXFRAME_PROGRAM) + " --watch --channels 1-16");
  ASSERT_TRUE(tmux.waitFor([](const auto& lines) { return contains(lines, "  ch  +0"); }))
      << dump(tmux.screen());

  ASSERT_EQ(shm_unlink("/dmx512map_ruk"), 0) << std::strerror(errno);
  // dmxframe looks at the name about once a second.
  EXPECT_TRUE(tmux.waitFor([](const auto& lines) {
    return lines.size() > 2 &&
           lines[1] + " " + lines[2] ==
               "the shared block \"dmx512map_ruk\" was removed; reading its last frame until a "
               "plug-in instance makes a new one";
  })) << dump(tmux.screen());
}

// Started before any plug-in instance, it says once that it waits, and draws when the block
// appears.
TEST_F(Block, WaitsForTheBlockAndThenDraws) {
  const TmuxScreen tmux(120, 24, std::string(DMXFRAME_PROGRAM) + " --watch --channels 1-16");
  ASSERT_TRUE(tmux.waitFor([](const auto& lines) {
    return contains(lines,
                    "dmxframe: waiting for the shared block \"dmx512map_ruk\" (universe 1): no "
                    "running plug-in instance holds it yet");
  })) << dump(tmux.screen());

  // Said once, however often it looks for the block meanwhile.
  std::this_thread::sleep_for(600ms);
  const auto waiting = tmux.screen();
  EXPECT_EQ(std::ranges::count_if(waiting,
                                  [](const std::string& line) {
                                    return line.find("waiting for") != std::string::npos;
                                  }),
            1)
      << dump(waiting);

  ASSERT_NO_FATAL_FAILURE(create());
  publish(3, 200.0F);
  EXPECT_TRUE(tmux.waitFor([](const auto& lines) {
    return lines.size() > 2 && lines[2] ==
                                   "   1   0   0 200   0   0   0   0   0   0   0   0   0   0"
                                   "   0   0   0";
  })) << dump(tmux.screen());
}

// Into a pipe or a file it writes plain frames: no escape sequence, and a frame only when the
// block changed.
TEST_F(Block, IntoAFileWritesPlainFrames) {
  ASSERT_NO_FATAL_FAILURE(create());
  publish(1, 127.5F);
  const std::string file = testing::TempDir() + "dmxframe_watch_plain.txt";
  const Ran watched = run("timeout --preserve-status -s INT 0.5 " + std::string(DMXFRAME_PROGRAM) +
                          " --watch --channels 1-4 >'" + file + "'");
  EXPECT_EQ(watched.status, 0);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  (void)std::remove(file.c_str());
  EXPECT_EQ(text.str(),
            "dmx512map_ruk (universe 1), 16416 bytes\n"
            "  ch  +0  +1  +2  +3  +4  +5  +6  +7  +8  +9 +10 +11 +12 +13 +14 +15\n"
            "   1 127   0   0   0\n"
            "\n");
}

}  // namespace
