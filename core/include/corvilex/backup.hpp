// Backups: password-protected zip archives of the whole database in the data
// folder's "backups" folder, their listing and pruning, the restore with its
// crash-safe file swap, and the start-up recovery of an interrupted restore.
//
// An archive holds two entries, "manifest.json" then "corvilex.db" (a plain,
// unencrypted copy of the database), each Deflate level 6, WinZip AES-256,
// with a ZIP64 extra field, Unix mode 0100644 and its DOS time in UTC. The
// archive password is its only protection, so an archive restores on any
// installation.
//
// Every operation here runs under the platform lock (or, for the recovery,
// during start-up before anyone else can run). The plain copies that a
// backup archives and that a restore unpacks live in memory only: no
// unencrypted database is ever written to a file. (Plain files that earlier
// versions left behind are deleted at the next start.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/keystore.hpp"
#include "corvilex/platform.hpp"

namespace corvilex::backup {

inline constexpr char kLogTarget[] = "corvilex_core::backup";
inline constexpr char kBackupFolderName[] = "backups";
inline constexpr char kArchivePrefix[] = "corvilex-backup-";
inline constexpr char kArchiveSuffix[] = ".zip";
inline constexpr char kAutoMark[] = "-auto";
inline constexpr char kManifestEntry[] = "manifest.json";
inline constexpr char kDatabaseEntry[] = "corvilex.db";
inline constexpr std::int64_t kPruneAfterSeconds = 2'592'000;  // 30 days
inline constexpr std::size_t kMinPasswordChars = 8;

// Markers appended to the database path during a restore.
inline constexpr char kIncomingMark[] = ".incoming-";
inline constexpr char kRestoringMark[] = ".restoring-";
inline constexpr char kPreRestoreMark[] = ".pre-restore-";
inline constexpr char kBrokenMark[] = ".broken-";
// Side files of a database, in the order they are handled.
inline constexpr const char* kSideSuffixes[] = {"-wal", "-shm", "-journal"};

// Messages the user sees.
inline constexpr char kPasswordNotSetMessage[] = "백업 비밀번호를 먼저 설정하세요 (설정 › 백업)";
inline constexpr char kEmptyPasswordMessage[] = "백업 비밀번호가 설정되지 않았습니다";
inline constexpr char kPasswordRuleMessage[] = "백업 비밀번호는 8자 이상";
inline constexpr char kWrongPasswordMessage[] = "백업 비밀번호가 맞지 않습니다";
inline constexpr char kArchiveMissingMessage[] = "백업 파일이 없습니다";

// One archive, as backup_create and backup_list answer it.
struct BackupInfo {
  std::string file_name;
  std::string path;              // display text of the full path
  std::int32_t size_bytes = 0;   // limited to 2147483647
  std::string created_at;        // local "%Y-%m-%d %H:%M:%S"
  bool is_auto = false;

  bool operator==(const BackupInfo&) const = default;
};

// ---- archives ----

// The stored backup password; missing or empty: Validation kPasswordNotSetMessage.
Result<std::string> require_backup_password(db::Db& conn);

// Checks the new password (at least 8 Unicode characters, untrimmed, no
// U+0000; else Validation kPasswordRuleMessage) and stores it. The caller
// writes the audit row.
Status set_backup_password(db::Db& conn, std::string_view password);

// Writes one archive of the connected database into data_dir/backups, named
// "corvilex-backup-<local stamp>[-auto].zip", then prunes archives older than
// 30 days (a failed pruning is logged and does not fail the backup).
Result<BackupInfo> create_backup(db::Db& conn, const std::filesystem::path& data_dir, std::string_view password,
                                 bool is_auto, std::string_view app_version);

// An unencrypted copy of the connected database, made in memory and never
// written to a file: attached to the connection as "plaintext" while it
// lives, detached (and its memory freed) when it goes away.
class PlainCopy {
 public:
  // Exports the connected database into the copy. Errors: Db.
  static Result<std::unique_ptr<PlainCopy>> make(db::Db& conn);
  PlainCopy(const PlainCopy&) = delete;
  PlainCopy& operator=(const PlainCopy&) = delete;
  ~PlainCopy();

  // The bytes of the database file, valid while the copy lives.
  std::string_view bytes() const { return bytes_; }

 private:
  explicit PlainCopy(db::Db& conn) : conn_(&conn) {}
  db::Db* conn_;
  unsigned char* copied_ = nullptr;
  std::string_view bytes_;
};

// Deletes the archives whose stamp sorts before local now minus 30 days. Errors: Io.
Status prune_old_backups(const std::filesystem::path& archive_dir);
// The same with an explicit cutoff stamp "%Y%m%d-%H%M%S".
Status prune_backups_before(const std::filesystem::path& archive_dir, std::string_view cutoff_stamp);

// The archives of data_dir/backups, newest file name first; [] when the folder
// does not exist (it is not created). Errors: Io.
Result<std::vector<BackupInfo>> list_backups(const std::filesystem::path& data_dir);

// A libzip error code as the user sees it: the wrong-password error is
// Validation kWrongPasswordMessage, every other one Io "zip 오류: {}".
PlatformError map_zip_error(int zip_error_code);

// ---- restore ----

// Unpacks, checks, re-keys and migrates the archive's database next to the
// live one, then swaps it into place (the live connection must be closed).
// Answers the open connection to the restored database at db_path.
Result<db::Db> restore_backup(const std::filesystem::path& data_dir, const std::filesystem::path& db_path,
                              const keystore::DbKey& key, const std::filesystem::path& archive,
                              std::string_view password);

// The whole backup_restore command under the held lock, after the admin guard:
// replaces the Platform's connection, writes the RESTORE audit row into the
// restored database and signs the user out; on failure reopens the live file.
Status restore_platform(Platform& platform, const std::filesystem::path& archive, std::string_view password);

// Writes a copy of the connected (plain) database, encrypted with `key`, to
// `target`. The key travels as a bound parameter, never in SQL text.
Status rekey_into(db::Db& conn, const std::filesystem::path& target, const keystore::DbKey& key);

// Raises the new database's AUTOINCREMENT counters to at least the live ones.
// Never fails; problems are logged.
void carry_over_sequences(const std::filesystem::path& live_path, const keystore::DbKey& key, db::Db& incoming);

// First column of "PRAGMA wal_checkpoint(TRUNCATE)": 0 when it completed.
Result<std::int64_t> checkpoint_truncate(db::Db& conn);

// ---- start-up recovery ----

// Resolves an interrupted restore before the database is opened: deletes
// leftover incoming files and plain copies, keeps a healthy restored database
// or puts the previous one back. Errors: Io, Internal.
Status recover_interrupted_restore(const std::filesystem::path& db_path, const keystore::DbKey& key);

// Full paths of the main files named db_path + marker + anything (side files
// left out), ascending. Errors: Io.
Result<std::vector<std::filesystem::path>> list_marked_files(const std::filesystem::path& db_path,
                                                             std::string_view marker);

// ---- file helpers ----

std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix);
// Deletes the file and its side files, ignoring every error.
void remove_db_files(const std::filesystem::path& path);
// Renames the side files (those present) and then the main file; the folder is
// synced after the renames. Errors: Io (the first failure).
Status move_db_files(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames a ".restoring-<stamp>" database to db_path ".pre-restore-<stamp>".
Status keep_as_pre_restore(const std::filesystem::path& restoring, const std::filesystem::path& db_path);
bool path_exists(const std::filesystem::path& path);

namespace test_hooks {
// Called at named points of a restore ("unpacked", "rekey", "rekeyed",
// "prepared", "moved-aside", "renamed-in", "opened", "kept") and of a backup
// ("exported": the plain copy is made, the archive not yet begun), with the
// path the step works on. Tests only (crash tests stop the process there); pass {}
// to clear.
void set_restore_step_observer(std::function<void(std::string_view step, const std::filesystem::path&)> observer);
// Makes the named rename of the swap fail ("rename-in": the incoming file to
// the database path). Tests only; pass {} to clear.
void set_failing_swap_step(std::string step);
// Answers the free space of a folder in place of the file system (a restore
// checks it before unpacking). Tests only; pass {} to clear.
void set_free_bytes_probe(std::function<std::optional<std::uintmax_t>(const std::filesystem::path&)> probe);
}  // namespace test_hooks

}  // namespace corvilex::backup
