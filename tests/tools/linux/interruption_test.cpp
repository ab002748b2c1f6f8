// Ctrl+C and SIGTERM, once a tool catches them, end a system call that waits instead of letting
// it wait on after the handler: a tool stuck in an open or a read still stops when asked.

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "tools/common/interruption.h"

namespace {

// The handlers of SIGINT and SIGTERM as they were, back when the test ends.
class SavedHandlers {
 public:
  SavedHandlers() {
    (void)sigaction(SIGINT, nullptr, &interrupt);
    (void)sigaction(SIGTERM, nullptr, &terminate);
  }
  ~SavedHandlers() {
    (void)sigaction(SIGINT, &interrupt, nullptr);
    (void)sigaction(SIGTERM, &terminate, nullptr);
  }
  SavedHandlers(const SavedHandlers&) = delete;
  SavedHandlers& operator=(const SavedHandlers&) = delete;

 private:
  struct sigaction interrupt {};
  struct sigaction terminate {};
};

}  // namespace

TEST(Interruption, EndsASystemCallThatWaits) {
  const SavedHandlers saved;
  catchInterruptions();
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pthread_t reader = pthread_self();
    std::atomic<bool> readEnded{false};
    // Signals until the read ends, as one signal may come before the read waits; after five
    // seconds a byte ends a read that went on waiting, so that the test fails instead of hanging.
    std::thread signaller([&] {
      for (int i = 0; i < 250 && !readEnded; ++i) {
        (void)pthread_kill(reader, signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!readEnded) (void)write(pipeEnds[1], "x", 1);
    });

    char byte = 0;
    const ssize_t got = read(pipeEnds[0], &byte, 1);
    const int error = errno;
    readEnded = true;
    signaller.join();
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    EXPECT_EQ(got, -1) << "the read waited on after the handler";
    EXPECT_EQ(error, EINTR);
    EXPECT_TRUE(interruptionCaught());
  }
}
