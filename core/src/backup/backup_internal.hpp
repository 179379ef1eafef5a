// Helpers shared by the backup sources; not part of the module's interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvilex/error.hpp"

namespace corvilex::backup {

// Renames one file. Errors: Io.
Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Deletes the partial archives that a backup left behind when the process
// stopped, and the plain copies that earlier versions of the program wrote
// during a backup or a restore (".export-*.db", ".restore-*.db" and their
// side files).
void remove_plain_leftovers(const std::filesystem::path& archive_dir);

// A zip library error code in words for the user (Korean, never the
// library's English text).
std::string zip_error_korean(int zip_error_code);
// Free bytes for new files in the folder (space an ordinary user may use);
// nothing when it cannot be told.
std::optional<std::uintmax_t> free_bytes(const std::filesystem::path& folder);

// Test hooks of the restore.
void notify_step(std::string_view step, const std::filesystem::path& path);
bool swap_step_fails(std::string_view step);

}  // namespace corvilex::backup
