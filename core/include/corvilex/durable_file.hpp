// Files that must survive a power cut and stay private to the user: creation
// with owner-only permissions, whole writes, a file replaced in one step, and
// syncs of a file's data and of a folder's entries. Every failure is Io with
// the system's own text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "corvilex/error.hpp"

namespace corvilex::durable {

// An open file, closed when dropped. Not copyable; moving hands it over.
class File {
 public:
  File() = default;
  explicit File(int descriptor) noexcept : fd_(descriptor) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return fd_ >= 0; }
  // The descriptor, for calls this class does not wrap; it stays owned here.
  int descriptor() const { return fd_; }
  // Writes all the bytes, going on after short and interrupted writes.
  Status write_all(std::span<const std::uint8_t> bytes);
  Status write_all(std::string_view bytes);
  // Flushes the file's data to the disk.
  Status sync();
  // Closes now and reports the close's own failure (a late write error).
  Status close();

 private:
  int fd_ = -1;
};

// Creates a new file for writing with mode 0600; fails when the name exists.
Result<File> create_private_file(const std::filesystem::path& path);
// Creates or truncates the file with mode 0600 (also when it existed with
// another mode), writes the bytes, syncs and closes it.
Status write_private_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// Puts a private file with these bytes at `path` in one step: written and
// synced at `temp_path` (in the same folder), renamed over `path`, then the
// folder synced, so a reader finds the old file or the new one, never a part.
// A failed write or rename removes the temporary file. Once the rename is
// done the file is in place: a folder that refuses to be synced fails nothing.
Status replace_private_file(const std::filesystem::path& path, const std::filesystem::path& temp_path,
                            std::span<const std::uint8_t> bytes);
// Flushes an existing file's data to the disk (the file is opened for
// writing, never created or truncated).
Status sync_file(const std::filesystem::path& file);
// Flushes a folder's entries (files created, renamed or removed in it).
Status sync_folder(const std::filesystem::path& folder);
// Creates the folder and any missing parents. Parents get the usual mode; the
// folder itself, when created here, gets 0700.
Status create_private_dirs(const std::filesystem::path& dir);
// Creates the folder as create_private_dirs does, and restricts it to its
// owner (0700) also when it existed with a wider mode.
Status make_private_folder(const std::filesystem::path& dir);

}  // namespace corvilex::durable
