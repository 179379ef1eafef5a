// The page's whole-file reads and writes, below the shell's path scope: only
// regular files, never a file that is one of the data folder's files under
// another name (a hard link), and nothing that could make the window wait
// (a named pipe, a device). Failures are Korean texts for the page.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/facilities.hpp"
#include "shell/file_scope.hpp"

namespace corvilex::host {

// The whole content of the regular file at `path`, read through one
// descriptor opened without blocking and checked before any byte is read:
// a regular file, at most `max_bytes`, and not the same file (device and
// inode) as any file inside `data_dir`.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                        const std::filesystem::path& data_dir);

// Whether `path` may be written as a whole file: it does not exist yet, or it
// is a regular file that is not the same file as any file inside `data_dir`.
// The write itself replaces the file through a temporary file and a rename.
std::expected<void, std::string> check_whole_file_target(const std::filesystem::path& path,
                                                         const std::filesystem::path& data_dir);

// Registers the page's whole-file facilities: read_file {path} answers the
// bytes as base64 text, write_file {path, base64} replaces the file. Both
// refuse a path that is not absolute or outside `scope`; `scope` must outlive
// the table.
void register_whole_file_facilities(FacilityTable& table, const FileScope& scope, std::filesystem::path data_dir);

}  // namespace corvilex::host
