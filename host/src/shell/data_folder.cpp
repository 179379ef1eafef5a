/*
 * Works out the per-user data folder from the environment and the log path inside it, and passes
 * folder creation on to the durable file helpers.
 */
#include "shell/data_folder.hpp"

#include <cstdlib>

#include "corvilex/durable_file.hpp"

namespace corvilex::host {

namespace fs = std::filesystem;

Result<fs::path> resolve_data_folder(std::string_view app_id) {
  // A relative $XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / app_id;
  }
  // Reached when the first variable is unset, empty or relative; HOME=/home/a with app id x gives
  // /home/a/.local/share/x.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0' && fs::path(home).is_absolute()) {
    return fs::path(home) / ".local" / "share" / app_id;
  }
  return fail(ErrorKind::Io, "unknown path");
}

Status ensure_private_folder(const fs::path& folder) { return durable::make_private_folder(folder); }

fs::path log_file_in(const fs::path& data_folder) { return data_folder / "logs" / "Corvilex.log"; }

}  // namespace corvilex::host
