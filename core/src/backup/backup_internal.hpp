// Helpers shared by the backup sources; not part of the module's interface.
#pragma once

#include <filesystem>
#include <string_view>

#include "corvilex/error.hpp"

namespace corvilex::backup {

// Renames one file. Errors: Io.
Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Flushes one existing file's data to the disk. Errors: Io.
Status sync_file(const std::filesystem::path& file);
// Creates a new file for writing, mode 0600; fails when it exists. Errors: Io.
Result<int> create_private_file(const std::filesystem::path& path);
// Deletes the plain copies that a backup or a restore left behind when the
// process stopped (".export-*.db", ".restore-*.db" and their side files).
void remove_plain_leftovers(const std::filesystem::path& archive_dir);

// Test hooks of the restore.
void notify_step(std::string_view step, const std::filesystem::path& path);
bool swap_step_fails(std::string_view step);

}  // namespace corvilex::backup
