// File helpers of the restore and the recovery: database file sets (a main
// file with its "-wal", "-shm" and "-journal" side files), durable renames.
#include <sys/statvfs.h>

#include <system_error>

#include "backup_internal.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/durable_file.hpp"

namespace corvilex::backup {

namespace fs = std::filesystem;

namespace {

// Starts empty, which readers take as no hook set. The reference lets set_restore_step_observer
// assign to this same object.
std::function<void(std::string_view, const fs::path&)>& step_observer() {
  static std::function<void(std::string_view, const fs::path&)> observer;
  return observer;
}

std::function<std::optional<std::uintmax_t>(const fs::path&)>& free_bytes_probe() {
  static std::function<std::optional<std::uintmax_t>(const fs::path&)> probe;
  return probe;
}

std::string& failing_swap_step() {
  static std::string step;
  return step;
}

}  // namespace

// Appends to the file name with no separator, so "a.db" and "-wal" give "a.db-wal"; operator/
// would name a child instead.
fs::path path_with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  // A missing file also sets the error code, so a status that cannot be read for some other reason
  // counts as absent too.
  return !ec;
}

void remove_db_files(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  for (const char* suffix : kSideSuffixes) fs::remove(path_with_suffix(path, suffix), ec);
}

Status rename_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return std::unexpected(error_from_io(ec));
  return {};
}

// Moves side files first and the main file last. A main file still at the old name thus means the
// move did not finish, which roll_back relies on to bring the side files back.
Status move_db_files(const fs::path& from, const fs::path& to) {
  Status outcome;
  for (const char* suffix : kSideSuffixes) {
    const fs::path side = path_with_suffix(from, suffix);
    if (!path_exists(side)) continue;
    if (auto moved = rename_file(side, path_with_suffix(to, suffix)); !moved) {
      outcome = moved;
      break;
    }
  }
  if (outcome) outcome = rename_file(from, to);
  // Whatever was renamed must stay renamed after a power cut.
  auto synced = durable::sync_folder(to.has_parent_path() ? to.parent_path() : fs::path("."));
  // The rename's error takes precedence over one from the folder sync.
  if (!outcome) return outcome;
  return synced;
}

Status keep_as_pre_restore(const fs::path& restoring, const fs::path& db_path) {
  const std::string name = restoring.filename().string();
  // The last mark is taken, so the same text inside the database's own name does no harm. The
  // stamp after it carries over to the new name; without a mark the whole file name serves as the
  // stamp.
  const auto at = name.rfind(kRestoringMark);
  const std::string stamp = at == std::string::npos ? name : name.substr(at + std::string_view(kRestoringMark).size());
  return move_db_files(restoring, path_with_suffix(db_path, std::string(kPreRestoreMark) + stamp));
}

std::optional<std::uintmax_t> free_bytes(const fs::path& folder) {
  if (const auto& probe = free_bytes_probe()) return probe(folder);
  struct statvfs st{};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  // f_bavail counts blocks of f_frsize bytes: 1,000 blocks of 4,096 give 4,096,000. Widening
  // before the multiplication avoids overflow in narrower field types.
  return static_cast<std::uintmax_t>(st.f_bavail) * static_cast<std::uintmax_t>(st.f_frsize);
}

void notify_step(std::string_view step, const fs::path& path) {
  if (const auto& observer = step_observer()) observer(step, path);
}

// An empty name means no step is set to fail, even when asked about an empty step.
bool swap_step_fails(std::string_view step) { return !failing_swap_step().empty() && failing_swap_step() == step; }

namespace test_hooks {
void set_restore_step_observer(std::function<void(std::string_view, const fs::path&)> observer) {
  step_observer() = std::move(observer);
}
void set_failing_swap_step(std::string step) { failing_swap_step() = std::move(step); }
void set_free_bytes_probe(std::function<std::optional<std::uintmax_t>(const fs::path&)> probe) {
  free_bytes_probe() = std::move(probe);
}
}  // namespace test_hooks

}  // namespace corvilex::backup
