#pragma once

#include <string>

// Where the loop's status lines and errors go, one line each, without a newline.
class StatusOutput {
 public:
  StatusOutput() = default;
  virtual ~StatusOutput() = default;
  StatusOutput(const StatusOutput&) = delete;
  StatusOutput& operator=(const StatusOutput&) = delete;

  virtual void say(const std::string& line) = 0;
};
