/*
 * Records when datagrams of one size reach a loopback port, and measures the gaps between them.
 * The constructor binds the socket and starts the thread that runs receive(); on failure it leaves
 * the reason and starts no thread. The thread adds times under the mutex while between() copies a
 * range out under the same mutex, so a test can ask while datagrams still arrive.
 */
#include "tests/tools/dmxout/e2e/udp_arrivals.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

UdpArrivals::UdpArrivals(std::uint16_t port, std::size_t datagramBytes)
    : datagramBytes(datagramBytes) {
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Woken now and then to see whether it should stop.
  const timeval wake{0, 50000};
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    trouble = "cannot receive on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return;
  }
  receiver = std::thread([this] { receive(); });
}

UdpArrivals::~UdpArrivals() {
  stop = true;
  // The thread must end before the descriptor is closed, since it may still be inside recv. The
  // receive timeout lets it see the stop within about 50 ms.
  if (receiver.joinable()) receiver.join();
  if (fd >= 0) close(fd);
}

void UdpArrivals::receive() {
  std::vector<std::uint8_t> datagram(2048);
  while (!stop) {
    const ssize_t got = recv(fd, datagram.data(), datagram.size(), 0);
    // A timeout gives -1 and is passed over like a datagram of another size.
    if (got == static_cast<ssize_t>(datagramBytes)) {
      const std::lock_guard lock(mutex);
      arrivals.push_back(Clock::now());
    }
  }
}

std::vector<UdpArrivals::Clock::time_point> UdpArrivals::between(Clock::time_point from,
                                                                 Clock::time_point to) const {
  const std::lock_guard lock(mutex);
  std::vector<Clock::time_point> found;
  std::copy_if(arrivals.begin(), arrivals.end(), std::back_inserter(found),
               [&](Clock::time_point at) { return at >= from && at <= to; });
  return found;
}

std::chrono::milliseconds longestGap(const std::vector<UdpArrivals::Clock::time_point>& arrivals,
                                     UdpArrivals::Clock::time_point from,
                                     UdpArrivals::Clock::time_point to) {
  UdpArrivals::Clock::duration longest{};
  UdpArrivals::Clock::time_point last = from;
  // With arrivals at 100 and 400 ms in a span from 0 to 500 ms, the gaps are 100, 300 and 100, so
  // the result is 300 ms. The times must ascend. Without arrivals the whole span is the gap.
  for (const auto at : arrivals) {
    longest = std::max(longest, at - last);
    last = at;
  }
  longest = std::max(longest, to - last);
  return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}
