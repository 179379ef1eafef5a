/*
 * Decides whether a path may be used by reducing it to canonical form, then checking the denied
 * tree, the roots and the user's picks. Picks are stored in that same form, so set lookups match.
 * The mutex guards only the pick sets; the rest is fixed at construction.
 */
#include "shell/file_scope.hpp"

#include <algorithm>

namespace corvilex::host {

namespace fs = std::filesystem;

fs::path canonical_form(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return {};
  std::error_code ec;
  // Accepts a missing tail, so a file about to be created still gets a form.
  fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return {};
  return p;
}

// Compares whole components: /a/Docs2 is not within /a/Docs, though the string prefix matches.
bool is_within(const fs::path& path, const fs::path& root) {
  if (path.empty() || root.empty()) return false;
  auto pi = path.begin();
  for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator on the root
    if (pi == path.end() || *pi != *ri) return false;
  }
  return true;
}

FileScope::FileScope(std::vector<fs::path> roots, fs::path denied) : denied_(canonical_form(denied)) {
  for (const auto& r : roots) {
    const fs::path c = canonical_form(r);
    if (!c.empty()) roots_.push_back(c);
  }
}

void FileScope::allow_file(const fs::path& file) {
  const fs::path c = canonical_form(file);
  if (c.empty()) return;
  std::lock_guard lock(mutex_);
  files_.insert(c);
}

void FileScope::allow_folder(const fs::path& folder) {
  const fs::path c = canonical_form(folder);
  if (c.empty()) return;
  std::lock_guard lock(mutex_);
  folders_.insert(c);
}

bool FileScope::allows(const fs::path& path) const {
  const fs::path c = canonical_form(path);
  if (c.empty()) return false;
  // Must come first, so neither a root nor a pick can reopen the denied tree.
  if (!denied_.empty() && is_within(c, denied_)) return false;
  if (std::any_of(roots_.begin(), roots_.end(), [&](const fs::path& r) { return is_within(c, r); })) return true;
  std::lock_guard lock(mutex_);
  if (files_.contains(c)) return true;
  return folders_.contains(c.parent_path());
}

}  // namespace corvilex::host
