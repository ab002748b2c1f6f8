#include "tools/dmxout/ola/ola_sender.h"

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

std::string nowhereText(std::uint32_t universe) {
  return "olad has no output port patched to universe " + std::to_string(universe) +
         ": the frames go nowhere (patch one with ola_patch or on olad's web page)";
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

  Shared(std::unique_ptr<OlaLink> link, std::uint32_t universe)
      : link(std::move(link)), universe(universe) {}

  // Used by the thread alone.
  const std::unique_ptr<OlaLink> link;
  const std::uint32_t universe;

  std::mutex mutex;
  std::condition_variable wake;      // the thread waits on it for work
  std::condition_variable finished;  // the destructor waits on it for the thread's end
  // Set by the loop. stop is atomic too, as the link's open watches it without the lock.
  std::atomic<bool> stop{false};
  bool attemptWanted = false;
  bool closeWanted = false;
  std::optional<Frame> frame;  // the newest frame not yet written
  // Set by the thread.
  Phase phase = Phase::closed;
  std::optional<unsigned> firstOutputs;  // olad's answer when the connection opened
  // Its answers since, oldest first, until routeNews takes them: one a frame, and olad is asked
  // every few seconds only, so they never pile up.
  std::deque<unsigned> news;
  bool ended = false;
};

OlaSender::OlaSender(std::unique_ptr<OlaLink> link, std::uint32_t universe, Clock& clock)
    : universe(universe),
      clock(clock),
      shared(std::make_shared<Shared>(std::move(link), universe)) {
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
    if (shared.phase == Shared::Phase::open && shared.frame) {
      sendFrame(shared, lock);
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
  const OlaLink::Opened opened = shared.link->open(shared.universe, shared.stop);
  lock.lock();
  switch (opened.outcome) {
    case OlaLink::Opened::Outcome::open:
      shared.phase = Shared::Phase::open;
      shared.firstOutputs = opened.outputs;
      shared.news.clear();
      break;
    case OlaLink::Opened::Outcome::refused: shared.phase = Shared::Phase::refused; break;
    case OlaLink::Opened::Outcome::silent: shared.phase = Shared::Phase::silent; break;
  }
}

void OlaSender::sendFrame(Shared& shared, std::unique_lock<std::mutex>& lock) {
  const Shared::Frame frame = *std::exchange(shared.frame, std::nullopt);
  lock.unlock();
  const bool sent = shared.link->send(frame.universe, frame.priority, frame.slots);
  const std::optional<unsigned> news = sent ? shared.link->patchNews() : std::nullopt;
  if (!sent) shared.link->close();
  lock.lock();
  if (!sent) {
    // A frame handed over meanwhile belongs to the lost connection.
    shared.phase = Shared::Phase::lost;
    shared.frame.reset();
  } else if (news) {
    shared.news.push_back(*news);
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
  shared.frame.reset();
}

bool OlaSender::connect() {
  const std::lock_guard lock(shared->mutex);
  attemptYoung = false;
  switch (shared->phase) {
    case Shared::Phase::open: reportedOutputs = shared->firstOutputs; return true;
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
  shared->frame = Shared::Frame{universeNumber, priority, slots};
  shared->wake.notify_one();
  return true;
}

// The frame handed over last still goes out first (a blackout on exit, say).
void OlaSender::disconnect() {
  const std::lock_guard lock(shared->mutex);
  shared->attemptWanted = false;
  shared->closeWanted = true;
  shared->wake.notify_one();
}

std::string OlaSender::startedLine(std::uint32_t universeNumber, bool again, int rate) const {
  const std::string connected = again ? "reached olad again" : "connected to olad";
  if (reportedOutputs == 0U) return connected + ", but " + nowhereText(universeNumber);
  return connected + ": sending universe " + std::to_string(universeNumber) + rateText(rate);
}

std::string OlaSender::unreachableLine() const {
  if (silent) return "olad does not answer (is it stopped or busy?); retrying";
  return "olad is not reachable (is it running?); retrying";
}

std::string OlaSender::lostLine() const { return "lost the connection to olad; reconnecting"; }

std::optional<std::string> OlaSender::routeNews() {
  std::optional<unsigned> outputs;
  {
    const std::lock_guard lock(shared->mutex);
    if (!shared->news.empty()) {
      outputs = shared->news.front();
      shared->news.pop_front();
    }
  }
  if (!outputs || (reportedOutputs && (*reportedOutputs == 0) == (*outputs == 0))) {
    if (outputs) reportedOutputs = outputs;
    return std::nullopt;
  }
  const bool wasKnown = reportedOutputs.has_value();
  reportedOutputs = outputs;
  if (*outputs == 0) return nowhereText(universe);
  if (!wasKnown) return std::nullopt;  // the started line said "sending" already
  return "olad now has " + std::to_string(*outputs) + " output port" + (*outputs == 1 ? "" : "s") +
         " patched to universe " + std::to_string(universe) + ": the frames go out again";
}
