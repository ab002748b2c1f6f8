#pragma once

#include <string>

// A scratch folder for one run of a test program that starts other programs: their logs,
// configurations and files. Made under the system's temporary folder, open for other users to
// pass through (a daemon run as another user must reach its configuration inside). A run that
// passed removes it; a run that failed keeps it and says where it is.
class WorkFolder {
 public:
  // Makes a new folder whose name starts with prefix; made() tells whether that worked.
  explicit WorkFolder(const std::string& prefix);
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  [[nodiscard]] bool made() const { return !folder.empty(); }
  [[nodiscard]] const std::string& path() const { return folder; }

  // Removes the folder when passed; otherwise prints "<contents> are in <path>" on stderr.
  void finish(bool passed, const char* contents) const;

 private:
  std::string folder;
};
