#include "tools/dmxout/ola/ola_sender.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <utility>

namespace {

using std::chrono::milliseconds;

// How long an attempt may be under way before connect counts it as a failure (and says so); the
// attempt itself goes on. Long enough for a connect and olad's first answer on a loaded machine.
constexpr milliseconds kAttemptGrace{2000};
// How long the destructor gives the thread to close the connection.
constexpr milliseconds kFinishWait{1000};

std::string nowhereText(std::span<const std::uint32_t> universes) {
  return "olad has no output port patched to " + namedNumbers(universes, "universe", "universes") +
         ": the frames go nowhere (patch one with ola_patch or on olad's web page)";
}

// again: the universes had an output port earlier in the run, and their frames went out then.
std::string backText(std::span<const std::uint32_t> universes, unsigned outputs, bool again) {
  const std::string goOut = again ? ": the frames go out again" : ": the frames go out now";
  if (universes.size() > 1) {
    return "olad now has output ports patched to universes " + numbersText(universes) + goOut;
  }
  return "olad now has " + std::to_string(outputs) + " output port" + (outputs == 1 ? "" : "s") +
         " patched to universe " + numbersText(universes) + goOut;
}

}  // namespace

struct OlaSender::Shared {
  // Where the link stands, as the thread last found it.
  enum class Phase {
    closed,      // nothing under way: connect starts an attempt
    connecting,  // an attempt is asked for or under way
    open,        // frames go out
    refused,     // the attempt found no olad
    silent,      // the attempt found olad, but no answer
    lost,        // a frame could not be written: the connection is closed
  };
  struct Frame {
    std::uint32_t universe;
    int priority;
    Universe slots;
  };

  explicit Shared(std::unique_ptr<OlaLink> link) : link(std::move(link)) {}

  // Used by the thread alone.
  const std::unique_ptr<OlaLink> link;

  std::mutex mutex;
  std::condition_variable wake;      // the thread waits on it for work
  std::condition_variable finished;  // the destructor waits on it for the thread's end
  // Set by the loop. stop is atomic too, as the link's open watches it without the lock.
  std::atomic<bool> stop{false};
  bool attemptWanted = false;
  bool closeWanted = false;
  // The newest frame of each universe not yet written, in the order they came.
  std::vector<Frame> frames;
  // Set by the thread.
  Phase phase = Phase::closed;
  std::optional<OlaLink::Outputs> firstOutputs;  // olad's answer when the connection opened
  // Its answers since, oldest first, until routeNews takes them: one a frame, and olad is asked
  // every few seconds only, so they never pile up.
  std::deque<OlaLink::Outputs> answers;
  bool ended = false;
};

OlaSender::OlaSender(std::unique_ptr<OlaLink> link, std::vector<std::uint32_t> universes,
                     Clock& clock)
    : universes(std::move(universes)),
      clock(clock),
      shared(std::make_shared<Shared>(std::move(link))),
      patchedBefore(this->universes.size(), false) {
  // The thread keeps the shared part alive: it may outlive the sender (see the destructor).
  worker = std::thread([keep = shared] { work(*keep); });
}

OlaSender::~OlaSender() {
  std::unique_lock lock(shared->mutex);
  shared->stop = true;
  shared->wake.notify_one();
  const bool ended = shared->finished.wait_for(lock, kFinishWait, [this] { return shared->ended; });
  lock.unlock();
  if (ended) {
    worker.join();
  } else {
    worker.detach();
  }
}

void OlaSender::work(Shared& shared) {
  std::unique_lock lock(shared.mutex);
  while (!shared.stop) {
    if (shared.phase == Shared::Phase::open && !shared.frames.empty()) {
      sendFrames(shared, lock);
    } else if (shared.closeWanted) {
      closeLink(shared, lock);
    } else if (shared.attemptWanted) {
      attempt(shared, lock);
    } else {
      shared.wake.wait(lock);
    }
  }
  closeLink(shared, lock);
  shared.ended = true;
  shared.finished.notify_all();
}

void OlaSender::attempt(Shared& shared, std::unique_lock<std::mutex>& lock) {
  shared.attemptWanted = false;
  lock.unlock();
  OlaLink::Opened opened = shared.link->open(shared.stop);
  lock.lock();
  switch (opened.outcome) {
    case OlaLink::Opened::Outcome::open:
      shared.phase = Shared::Phase::open;
      shared.firstOutputs = std::move(opened.outputs);
      shared.answers.clear();
      break;
    case OlaLink::Opened::Outcome::refused: shared.phase = Shared::Phase::refused; break;
    case OlaLink::Opened::Outcome::silent: shared.phase = Shared::Phase::silent; break;
  }
}

void OlaSender::sendFrames(Shared& shared, std::unique_lock<std::mutex>& lock) {
  const std::vector<Shared::Frame> frames = std::exchange(shared.frames, {});
  lock.unlock();
  bool sent = true;
  for (const Shared::Frame& frame : frames) {
    sent = sent && shared.link->send(frame.universe, frame.priority, frame.slots);
  }
  std::optional<OlaLink::Outputs> answer = sent ? shared.link->patchNews() : std::nullopt;
  if (!sent) shared.link->close();
  lock.lock();
  if (!sent) {
    // Frames handed over meanwhile belong to the lost connection.
    shared.phase = Shared::Phase::lost;
    shared.frames.clear();
  } else if (answer) {
    shared.answers.push_back(std::move(*answer));
  }
}

void OlaSender::closeLink(Shared& shared, std::unique_lock<std::mutex>& lock) {
  shared.closeWanted = false;
  if (shared.phase == Shared::Phase::open) {
    lock.unlock();
    shared.link->close();
    lock.lock();
  }
  shared.phase = Shared::Phase::closed;
  shared.frames.clear();
}

bool OlaSender::connect() {
  const std::lock_guard lock(shared->mutex);
  attemptYoung = false;
  switch (shared->phase) {
    case Shared::Phase::open:
      reportedOutputs = shared->firstOutputs;
      if (reportedOutputs) notePatched(*reportedOutputs);
      news.clear();
      return true;
    case Shared::Phase::connecting:
      // Past the grace it counts as a failure, and is said; the attempt goes on meanwhile.
      attemptYoung = clock.now() - attemptStarted < kAttemptGrace;
      silent = true;
      return false;
    case Shared::Phase::refused:
    case Shared::Phase::silent:
      // A failure now; the next connect starts a new attempt.
      silent = shared->phase == Shared::Phase::silent;
      shared->phase = Shared::Phase::closed;
      return false;
    case Shared::Phase::closed:
    case Shared::Phase::lost: break;
  }
  shared->phase = Shared::Phase::connecting;
  shared->attemptWanted = true;
  shared->wake.notify_one();
  attemptStarted = clock.now();
  attemptYoung = true;
  return false;
}

bool OlaSender::send(std::uint32_t universeNumber, int priority, const Universe& slots) {
  const std::lock_guard lock(shared->mutex);
  if (shared->phase != Shared::Phase::open) {
    // Lost on the thread: said once here, and the next connect starts a new attempt.
    if (shared->phase == Shared::Phase::lost) shared->phase = Shared::Phase::closed;
    return false;
  }
  auto& frames = shared->frames;
  const auto same = std::find_if(frames.begin(), frames.end(), [&](const Shared::Frame& frame) {
    return frame.universe == universeNumber;
  });
  if (same != frames.end()) {
    *same = {universeNumber, priority, slots};
  } else {
    frames.push_back({universeNumber, priority, slots});
  }
  shared->wake.notify_one();
  return true;
}

// The frames handed over last still go out first (a blackout on exit, say).
void OlaSender::disconnect() {
  const std::lock_guard lock(shared->mutex);
  shared->attemptWanted = false;
  shared->closeWanted = true;
  shared->wake.notify_one();
}

std::string OlaSender::startedLine(std::span<const std::uint32_t> numbers, bool again,
                                   int rate) const {
  const std::string connected = again ? "reached olad again" : "connected to olad";
  std::vector<std::uint32_t> nowhere;
  for (std::size_t i = 0; reportedOutputs && i < universes.size(); ++i) {
    if ((*reportedOutputs)[i] == 0) nowhere.push_back(universes[i]);
  }
  if (!nowhere.empty()) return connected + ", but " + nowhereText(nowhere);
  return connected + ": sending " + namedNumbers(numbers, "universe", "universes") + rateText(rate);
}

std::string OlaSender::unreachableLine() const {
  if (silent) return "olad does not answer (is it stopped or busy?); retrying";
  return "olad is not reachable (is it running?); retrying";
}

std::string OlaSender::lostLine() const { return "lost the connection to olad; reconnecting"; }

std::string OlaSender::routeNote() const {
  std::vector<std::uint32_t> nowhere;
  for (std::size_t i = 0; reportedOutputs && i < universes.size(); ++i) {
    if ((*reportedOutputs)[i] == 0) nowhere.push_back(universes[i]);
  }
  if (nowhere.empty()) return {};
  const char* whose = nowhere.size() == universes.size() ? "the frames"
                      : nowhere.size() == 1              ? "its frames"
                                                         : "their frames";
  return "no output port is patched to " + namedNumbers(nowhere, "universe", "universes") + ": " +
         whose + " go nowhere";
}

void OlaSender::notePatched(const OlaLink::Outputs& outputs) {
  for (std::size_t i = 0; i < universes.size() && i < outputs.size(); ++i) {
    if (outputs[i] != 0) patchedBefore[i] = true;
  }
}

std::optional<std::string> OlaSender::routeNews() {
  std::optional<OlaLink::Outputs> answer;
  {
    const std::lock_guard lock(shared->mutex);
    if (!shared->answers.empty()) {
      answer = std::move(shared->answers.front());
      shared->answers.pop_front();
    }
  }
  if (answer) notePatchChanges(*answer);
  if (news.empty()) return std::nullopt;
  std::string line = std::move(news.front());
  news.erase(news.begin());
  return line;
}

// A universe is news when it now leads nowhere, or leads somewhere again after it was said to
// lead nowhere; the started line has said where the others stand.
void OlaSender::notePatchChanges(const OlaLink::Outputs& outputs) {
  std::vector<std::uint32_t> nowhere;
  // The universes that lead somewhere now after they led nowhere: [0] for the first time in the
  // run, [1] again.
  std::vector<std::uint32_t> out[2];
  unsigned outOutputs[2] = {0, 0};
  for (std::size_t i = 0; i < universes.size() && i < outputs.size(); ++i) {
    const bool wasNowhere = reportedOutputs && (*reportedOutputs)[i] == 0;
    if (outputs[i] == 0 && !wasNowhere) nowhere.push_back(universes[i]);
    if (outputs[i] != 0 && wasNowhere) {
      const int again = patchedBefore[i] ? 1 : 0;
      out[again].push_back(universes[i]);
      outOutputs[again] = outputs[i];
    }
  }
  reportedOutputs = outputs;
  notePatched(outputs);
  if (!nowhere.empty()) news.push_back(nowhereText(nowhere));
  for (const int again : {0, 1}) {
    if (!out[again].empty()) news.push_back(backText(out[again], outOutputs[again], again == 1));
  }
}
