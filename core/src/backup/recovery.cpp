// Start-up recovery of a restore that stopped half-way (power cut, killed
// process): every intermediate state of the swap is marked by file names, and
// this brings the data folder back to one usable database at the database path.
#include <algorithm>
#include <system_error>

#include "backup_internal.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/connection.hpp"
#include "corvilex/log.hpp"
#include "corvilex/time.hpp"

namespace corvilex::backup {

namespace fs = std::filesystem;

namespace {

constexpr char kQuickCheckSql[] = "PRAGMA quick_check";
constexpr char kStudentCountSql[] = "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='student'";

// Opens with the key, passes the quick check and has the student table. Any
// error counts as unhealthy; the connection is closed either way.
bool database_is_healthy(const fs::path& db_path, const keystore::DbKey& key) {
  auto conn = db::open_database(db_path, key);
  if (!conn) return false;
  {
    auto st = conn->prepare(kQuickCheckSql);
    if (!st) return false;
    auto row = st->step();
    if (!row || !*row || st->text(0) != "ok") return false;
  }
  auto st = conn->prepare(kStudentCountSql);
  if (!st) return false;
  auto row = st->step();
  return row && *row && st->int64(0) > 0;
}

bool is_side_file_name(std::string_view name) {
  return std::any_of(std::begin(kSideSuffixes), std::end(kSideSuffixes),
                     [&](const char* suffix) { return name.ends_with(suffix); });
}

}  // namespace

Result<std::vector<fs::path>> list_marked_files(const fs::path& db_path, std::string_view marker) {
  std::vector<fs::path> out;
  if (!db_path.has_parent_path()) return out;
  const std::string prefix = db_path.filename().string() + std::string(marker);
  std::error_code ec;
  fs::directory_iterator it(db_path.parent_path(), ec);
  if (ec) return std::unexpected(error_from_io(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An entry that cannot be read is skipped.
    if (ec) {
      ec.clear();
      continue;
    }
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && !is_side_file_name(name)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Status recover_interrupted_restore(const fs::path& db_path, const keystore::DbKey& key) {
  // Plain copies of a backup or a restore that stopped never outlive the crash.
  remove_plain_leftovers(db_path.parent_path() / kBackupFolderName);

  auto incoming = list_marked_files(db_path, kIncomingMark);
  if (!incoming) return std::unexpected(incoming.error());
  for (const auto& file : *incoming) remove_db_files(file);

  auto restoring = list_marked_files(db_path, kRestoringMark);
  if (!restoring) return std::unexpected(restoring.error());
  if (restoring->empty()) return {};
  const fs::path newest = restoring->back();
  const std::vector<fs::path> older(restoring->begin(), restoring->end() - 1);

  const bool live_exists = path_exists(db_path);
  if (live_exists && database_is_healthy(db_path, key)) {
    for (const auto& file : *restoring) {
      if (auto kept = keep_as_pre_restore(file, db_path); !kept) return kept;
    }
    return {};
  }

  if (live_exists) {
    const fs::path broken = path_with_suffix(db_path, kBrokenMark + time::file_stamp_now());
    if (auto moved = move_db_files(db_path, broken); !moved) return moved;
    log::warn(kLogTarget, "복원 도중 멈춘 새 DB 를 옆으로 치웠습니다: " + broken.string());
  }
  if (auto back = move_db_files(newest, db_path); !back) {
    return fail(ErrorKind::Internal, "복원 중 옮겨 둔 데이터베이스를 되돌리지 못했습니다 — 고객센터에 연락하세요 (" +
                                         newest.string() + ": " + back.error().message + ")");
  }
  log::warn(kLogTarget, "멈춘 복원의 원래 DB 를 되돌렸습니다: " + newest.string());
  for (const auto& file : older) {
    if (auto kept = keep_as_pre_restore(file, db_path); !kept) return kept;
  }
  return {};
}

}  // namespace corvilex::backup
