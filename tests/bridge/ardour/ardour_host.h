#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

// Ardour 7 as the tests run it: headless, as a black box, through its Lua session tool
// ardour7-lua on the "None (Dummy)" backend, with a configuration, a plug-in folder and caches of
// its own under a work folder, so that nothing of a user's Ardour is read or changed.

// One look at the block during the roll (see session.lua): the transport position just before
// and just after it, in samples, and the raw entries of channels 1 and 2 (nothing when the block
// could not be read).
struct BlockLook {
  std::int64_t positionBefore = 0;
  std::int64_t positionAfter = 0;
  std::optional<float> channel1;
  std::optional<float> channel2;
};

// What one run of session.lua printed.
struct SessionRun {
  std::optional<int> exitCode;  // nothing when it did not end in time
  std::string output;           // everything Ardour printed, for failure messages
  int sampleRate = 0;
  int blockSize = 0;
  std::vector<BlockLook> looks;
  bool rolled = false;  // the transport rolled and stopped again
  std::string error;    // what session.lua said failed; empty when nothing did
};

SessionRun parseSessionRun(const std::string& output);

struct PluginFile {
  std::string path;  // the built library
  std::int32_t uniqueId;
};

class ArdourHost {
 public:
  // ardour7-lua and Ardour's VST scanner, from the paths the build found (empty when not found).
  ArdourHost(std::string luaProgram, std::string scanner, std::string sessionScript,
             std::string workDir);

  // Why Ardour cannot run here; empty when it can.
  [[nodiscard]] std::string missing() const;

  // Writes Ardour's configuration (the Dummy backend offered, the plug-in folder named), copies
  // the plug-ins into that folder and has the scanner scan each; empty when all that worked,
  // else why not.
  std::string prepare(const std::vector<PluginFile>& plugins);

  // A run of session.lua: the process and the file its output goes to.
  struct Session {
    ChildProcess process;
    std::string log;
  };

  // Starts session.lua in a new session folder for the plug-in with uniqueId, the block read
  // with dmxframe (empty: not read) during a roll of rollSeconds.
  Session start(std::int32_t uniqueId, const std::string& dmxframe, double rollSeconds);
  // Waits for a run started by start() to end and reads what it printed.
  static SessionRun finish(Session& session);

  // start() and finish() in one.
  SessionRun run(std::int32_t uniqueId, const std::string& dmxframe, double rollSeconds);

  // The path of a new session folder under the work folder, which a script then makes.
  std::string newSessionFolder();
  // Runs ardour7-lua with another script and its arguments to the end; what it printed is kept
  // in the file log as well.
  ToolRun runScript(const std::string& script, const std::vector<std::string>& arguments,
                    const std::string& log);

 private:
  [[nodiscard]] std::vector<std::string> environment() const;

  std::string luaProgram;
  std::string scanner;
  std::string sessionScript;
  std::string workDir;
  int sessions = 0;
};
