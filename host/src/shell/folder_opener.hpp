// Opening a folder in the desktop's file manager (the open_folder command),
// behind a tiny interface so that nothing but its Linux implementation touches
// GIO. Not a facility of the page's shell bridge: the page reaches it only
// through the command, which checks the session and the folder first.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace corvilex::host {

class FolderOpener {
 public:
  virtual ~FolderOpener() = default;
  // Starts the desktop's default handler for the folder without waiting for
  // it. Error: the start error's text.
  virtual std::expected<void, std::string> open(const std::filesystem::path& folder) = 0;
};

// The desktop's default handler for the folder's file:// address (GIO), started
// directly, never through a shell. Called from the command thread, the start
// itself happens on the window's thread (through the main context), which
// the call waits for.
std::unique_ptr<FolderOpener> make_desktop_folder_opener();

// The opener open_folder uses; replaceable (tests record the calls instead of
// starting a file manager). Set it before commands are served.
FolderOpener& folder_opener();
void set_folder_opener(std::unique_ptr<FolderOpener> opener);

}  // namespace corvilex::host
