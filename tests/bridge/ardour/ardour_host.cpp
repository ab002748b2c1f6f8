/*
 * Runs Ardour's command-line tools as child processes confined to a work folder and turns what a
 * session prints into a SessionRun. prepare() comes first: it makes the folders that environment()
 * points to and fills the plug-in folder that the written configuration names. After that a
 * session is either split into start() and finish(), which lets a caller act while it runs, or
 * done in one blocking call with run(). The log file is the link between the two halves: the child
 * writes it and finish() parses it.
 */
#include "tests/bridge/ardour/ardour_host.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using std::chrono::milliseconds;

// Ardour takes a few seconds to start and to close a session; a loaded machine may take more.
constexpr milliseconds kSessionTimeout{120000};
// Granted to each plug-in's scan separately, not to prepare() as a whole.
constexpr milliseconds kScanTimeout{60000};

// Text that is not a number, such as the empty string left by a line cut short, makes stof throw
// and counts as no entry, just like "none".
std::optional<float> entryOf(const std::string& text) {
  if (text == "none") return std::nullopt;
  try {
    return std::stof(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Ardour's scanner keeps a plug-in's cache entry only while the library is older than the
// entry, and an entry is stamped with the time of the scan: a library built a moment ago would be
// scanned again at every session start.
void ageFile(const std::filesystem::path& file) {
  std::filesystem::last_write_time(
      file, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
}

}  // namespace

// The first word of a line decides how it is read; lines of other kinds are skipped here but stay
// in output. exitCode is not set, because the text does not hold it.
SessionRun parseSessionRun(const std::string& output) {
  SessionRun run;
  run.output = output;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "session") {
      words >> run.sampleRate >> run.blockSize;
    } else if (kind == "sample") {
      // The entries are read as words first, since either may be "none": "sample 4800 5120 25.5
      // none" gives positions 4800 and 5120, channel 1 at 25.5 and channel 2 empty.
      BlockLook look;
      std::string first;
      std::string second;
      words >> look.positionBefore >> look.positionAfter >> first >> second;
      look.channel1 = entryOf(first);
      look.channel2 = entryOf(second);
      run.looks.push_back(look);
    } else if (kind == "rolled") {
      run.rolled = true;
    } else if (kind == "error") {
      // Taken from the line itself because >> would stop at the first space: in "error no such
      // plug-in" the text starts at index 5 + 1.
      run.error = line.substr(kind.size() + 1);
    }
  }
  return run;
}

ArdourHost::ArdourHost(std::string luaProgram, std::string scanner, std::string sessionScript,
                       std::string workDir)
    : luaProgram(std::move(luaProgram)),
      scanner(std::move(scanner)),
      sessionScript(std::move(sessionScript)),
      workDir(std::move(workDir)) {}

std::string ArdourHost::missing() const {
  if (luaProgram.empty() || access(luaProgram.c_str(), X_OK) != 0) {
    return "ardour7-lua is not installed: apt-get install ardour";
  }
  if (scanner.empty() || access(scanner.c_str(), X_OK) != 0) {
    return "Ardour's VST scanner ardour-vst-scanner is not installed: apt-get install ardour";
  }
  return {};
}

std::vector<std::string> ArdourHost::environment() const {
  return {"PATH=/usr/bin:/bin",
          "HOME=" + workDir + "/home",
          "XDG_CONFIG_HOME=" + workDir + "/config",
          "XDG_CACHE_HOME=" + workDir + "/cache",
          "XDG_DATA_HOME=" + workDir + "/data",
          "LC_ALL=C"};
}

std::string ArdourHost::prepare(const std::vector<PluginFile>& plugins) {
  namespace fs = std::filesystem;
  const fs::path pluginFolder = fs::path(workDir) / "vst";
  std::error_code error;
  // The folders must exist before the configuration is written, as ofstream creates none. Folders
  // that are already there are no error.
  for (const char* folder : {"home", "config/ardour7", "cache", "data", "vst"}) {
    fs::create_directories(fs::path(workDir) / folder, error);
    if (error) return "cannot make " + (fs::path(workDir) / folder).string();
  }
  // The Dummy backend is hidden unless asked for; the plug-ins are looked for in one folder.
  std::ofstream(fs::path(workDir) / "config/ardour7/config")
      << R"(<?xml version="1.0" encoding="UTF-8"?>)"
      << "\n<Ardour>\n  <Config>\n"
      << R"(    <Option name="hide-dummy-backend" value="0"/>)"
      << "\n"
      << R"(    <Option name="plugin-path-lxvst" value=")" << pluginFolder.string() << "\"/>\n"
      << "  </Config>\n</Ardour>\n";
  // A copy of the environment for the scanner alone, with its own folder on the library path;
  // sessions run without that entry.
  std::vector<std::string> environment = this->environment();
  environment.push_back("LD_LIBRARY_PATH=" + fs::path(scanner).parent_path().string());
  for (const PluginFile& plugin : plugins) {
    const fs::path copy = pluginFolder / fs::path(plugin.path).filename();
    fs::copy_file(plugin.path, copy, fs::copy_options::overwrite_existing, error);
    if (error) return "cannot copy " + plugin.path + " to " + copy.string();
    // Has to stand between the copy, which gives the file a fresh write time, and the scan, which
    // stamps the cache entry.
    ageFile(copy);
    const ToolRun scan =
        runProgram({{scanner, "-v", "-f", copy.string()}, environment, {}, {}, 0},
                   workDir + "/scan-" + copy.filename().string() + ".log", kScanTimeout);
    // The closing quote keeps ID 123 from matching 1234.
    const std::string found = "id=\"" + std::to_string(plugin.uniqueId) + "\"";
    if (scan.exitCode != 0 || scan.output.find(found) == std::string::npos) {
      return "Ardour's scanner did not find the plug-in with ID " +
             std::to_string(plugin.uniqueId) + " in " + copy.string() + ":\n" + scan.output;
    }
  }
  return {};
}

// Counts up on every call, so one host never hands out the same name twice; the first is
// session-1.
std::string ArdourHost::newSessionFolder() {
  return workDir + "/session-" + std::to_string(++sessions);
}

ToolRun ArdourHost::runScript(const std::string& script, const std::vector<std::string>& arguments,
                              const std::string& log) {
  std::vector<std::string> args{luaProgram, script};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return runProgram({args, environment(), {}, {}, 0}, log, kSessionTimeout);
}

ArdourHost::Session ArdourHost::start(std::int32_t uniqueId, const std::string& dmxframe,
                                      double rollSeconds) {
  const std::string folder = newSessionFolder();
  // A stream prints 2.5 as "2.5", where std::to_string would give "2.500000".
  std::ostringstream seconds;
  seconds << rollSeconds;
  // An empty dmxframe is still passed as an argument, so the seconds keep their place. The log
  // lies beside the session folder, which does not exist yet.
  Launch launch{
      {luaProgram, sessionScript, folder, std::to_string(uniqueId), dmxframe, seconds.str()},
      environment(),
      folder + ".log",
      {},
      0};
  return {ChildProcess(launch), launch.outputFile};
}

SessionRun ArdourHost::finish(Session& session) {
  const std::optional<int> exitCode = session.process.wait(kSessionTimeout);
  // Comes before the log is read, so that a session that outlasted the timeout is not still
  // writing it; exitCode is then empty.
  session.process.kill();
  SessionRun run = parseSessionRun(readFile(session.log));
  run.exitCode = exitCode;
  return run;
}

SessionRun ArdourHost::run(std::int32_t uniqueId, const std::string& dmxframe, double rollSeconds) {
  Session session = start(uniqueId, dmxframe, rollSeconds);
  return finish(session);
}
