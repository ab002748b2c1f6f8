#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tools/dmxout/net/network.h"

// A UDP socket bound to a port of this machine, which receives as well as sends: Art-Net uses port
// 6454 as source and destination alike, and answers come back to it. PortWaiter waits on several
// of them at once. Implemented once per platform (udp_port_posix.cpp, udp_port_win32.cpp); error
// codes are the system's own, 0 means success.

enum class PortSharing : std::uint8_t {
  // The port on every address of the machine, refused while any other socket holds it. Once
  // bound, a program started later may still bind it where the system lets programs share a port
  // (it then gets the unicast datagrams, the broadcasts reach both).
  first,
  // Beside a program that holds the port already: bound to one broadcast address alone, so that
  // the datagrams sent to that address reach both and the holder keeps every unicast one. Only
  // where the system keeps the two apart (Linux); elsewhere bind answers cannotShareBeside().
  besideHolder,
};

// bind's answer for PortSharing::besideHolder where the system would hand the holder's unicast
// datagrams to the new socket (Windows, and Wine, which does as Windows does), and for any
// address that is not a broadcast one.
int cannotShareBeside() noexcept;

// bind's answer when another socket holds the port.
int addressInUse() noexcept;

// A datagram taken from a port: how many of its bytes were kept (at most the buffer's size), and
// who sent it.
struct ReceivedDatagram {
  std::size_t bytes = 0;
  Ipv4Endpoint from;
};

class UdpPort {
 public:
  UdpPort() = default;
  ~UdpPort() { close(); }
  UdpPort(const UdpPort&) = delete;
  UdpPort& operator=(const UdpPort&) = delete;

  // Opens a socket that may send to broadcast addresses and binds it to local (port 0: one the
  // system picks); answers 0 or the error. An open port is closed first.
  int bind(const Ipv4Endpoint& local, PortSharing sharing);
  void close();
  [[nodiscard]] bool isOpen() const noexcept { return handle >= 0; }
  // Where it is bound, with the port the system picked; nothing when it is closed.
  [[nodiscard]] std::optional<Ipv4Endpoint> local() const;

  // Sends one datagram; answers 0 or the error. A receiver that is absent is no error. Any thread
  // may send, also while another one waits on the port or takes from it.
  [[nodiscard]] int sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) const;
  // Takes one datagram that has arrived, without waiting; nothing when none has. A longer one is
  // cut to the buffer.
  [[nodiscard]] std::optional<ReceivedDatagram> receive(std::span<std::uint8_t> buffer) const;

 private:
  friend class PortWaiter;

  // The system's socket: a file descriptor, or a SOCKET on Windows; -1 when closed.
  std::intptr_t handle = -1;
  // Windows: the event the socket sets when a datagram arrives.
  [[maybe_unused]] void* arrival = nullptr;
};

// Waits for datagrams on ports, for a time, or for a wake-up from another thread, in one call to
// the system: a thread that waits here costs nothing while nothing arrives.
class PortWaiter {
 public:
  enum class Outcome : std::uint8_t { datagram, timeout, woken, failed };

  PortWaiter();
  ~PortWaiter();
  PortWaiter(const PortWaiter&) = delete;
  PortWaiter& operator=(const PortWaiter&) = delete;

  // Why it could not wait the last time, or cannot wait at all; 0 while it can.
  [[nodiscard]] int error() const noexcept { return lastError; }

  // Waits until a datagram has arrived on one of the open ports, timeout has passed or wake() is
  // called (before the wait too: a wake-up is never lost). One thread waits at a time. failed: the
  // system refused to wait; error() says why.
  Outcome wait(std::span<UdpPort* const> ports, std::chrono::milliseconds timeout);
  // Ends the wait under way, or the next one. Any thread.
  void wake() const;

 private:
  int lastError = 0;
  // POSIX: a pipe's ends; Windows: an event, in readEnd.
  std::intptr_t readEnd = -1;
  std::intptr_t writeEnd = -1;
};
