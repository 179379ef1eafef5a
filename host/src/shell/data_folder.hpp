// The per-user data folder: $XDG_DATA_HOME (or ~/.local/share) joined with the
// application identifier. It holds the database, the key file, backups, logs
// and the web view's storage.
#pragma once

#include <filesystem>
#include <string_view>

#include "corvilex/error.hpp"

namespace corvilex::host {

// The folder's path, or an error text ("unknown path") when neither
// $XDG_DATA_HOME nor $HOME gives an absolute folder. Creates nothing.
Result<std::filesystem::path> resolve_data_folder(std::string_view app_id);
// Creates the folder (with missing parents) and makes it private to the user (0700).
Status ensure_private_folder(const std::filesystem::path& folder);
// The log file inside the data folder.
std::filesystem::path log_file_in(const std::filesystem::path& data_folder);

}  // namespace corvilex::host
