#pragma once

#include <cstdint>

#include "tools/dmxout/universe.h"

// The way universes leave the program: a connection to a DMX daemon that can be lost and made
// again. OlaSender is the real one; tests use a fake.
class DmxSender {
 public:
  DmxSender() = default;
  virtual ~DmxSender() = default;
  DmxSender(const DmxSender&) = delete;
  DmxSender& operator=(const DmxSender&) = delete;

  // Opens a connection; false when the daemon cannot be reached.
  virtual bool connect() = 0;
  // Sends one whole universe over the open connection at the given source priority; false when
  // the connection is lost, which closes it.
  virtual bool send(std::uint32_t universe, int priority, const Universe& slots) = 0;
  // Closes the open connection, if any.
  virtual void disconnect() = 0;
};
