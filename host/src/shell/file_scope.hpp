// Which paths the page may read and write as whole files: anything below the
// user's Downloads, Documents and Desktop folders, and exactly the files the
// user picked in an open or save dialog (or files directly inside a folder the
// user picked). Never anything inside the data folder (database, key file,
// backups, logs). Paths are compared in canonical form.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace corvilex::host {

class FileScope {
 public:
  // `roots`: folders whose whole tree is allowed; `denied`: a folder whose
  // tree is refused whatever else allows it.
  FileScope(std::vector<std::filesystem::path> roots, std::filesystem::path denied);

  // The user picked this file in a dialog.
  void allow_file(const std::filesystem::path& file);
  // The user picked this folder in a dialog: files directly inside it are allowed.
  void allow_folder(const std::filesystem::path& folder);
  // Whether the page may read or write this path (absolute paths only).
  bool allows(const std::filesystem::path& path) const;

 private:
  std::vector<std::filesystem::path> roots_;
  std::filesystem::path denied_;
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> files_;
  std::set<std::filesystem::path> folders_;
};

// `path` resolved through every symbolic link of its existing part, with
// "." and ".." removed; empty when it cannot be formed.
std::filesystem::path canonical_form(const std::filesystem::path& path);
// `path` equals `root` or lies below it (both canonical).
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace corvilex::host
