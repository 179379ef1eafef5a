// Restoring an archive: unpack the database into memory and check it,
// re-encrypt it with this installation's key beside the live one, migrate it, carry the id
// counters over, then swap it in with renames that leave marker files behind,
// so that a failure is rolled back at once and a crash at the next start.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "backup_internal.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/connection.hpp"
#include "corvilex/durable_file.hpp"
#include "corvilex/log.hpp"
#include "corvilex/migrate.hpp"
#include "corvilex/time.hpp"

namespace corvilex::backup {

namespace fs = std::filesystem;

namespace {

constexpr char kAttachEncryptedSql[] = "ATTACH DATABASE ?1 AS enc KEY ?2";
// The incoming file is flushed as a whole before it is swapped in, and a crash
// before that discards it: the export's own writes need no flushing.
constexpr char kEncryptedFastWritesSql[] = "PRAGMA enc.synchronous = OFF; PRAGMA enc.journal_mode = MEMORY";
constexpr char kExportEncryptedSql[] = "SELECT sqlcipher_export('enc')";
constexpr char kDetachEncryptedSql[] = "DETACH DATABASE enc";
constexpr char kCheckpointSql[] = "PRAGMA wal_checkpoint(TRUNCATE)";
constexpr char kUntrustedSchemaSql[] = "PRAGMA trusted_schema = OFF";
constexpr char kQuickCheckSql[] = "PRAGMA quick_check";
constexpr char kTableCountSql[] = "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1";
constexpr char kStudentCountSql[] = "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='student'";
constexpr char kSelectSequencesSql[] = "SELECT name, seq FROM sqlite_sequence ORDER BY name";
constexpr char kRaiseSequenceSql[] = "UPDATE sqlite_sequence SET seq = MAX(seq, ?2) WHERE name = ?1";
constexpr char kInsertSequenceSql[] =
    "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 "
    "WHERE EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)";

constexpr char kNotCorvilexMessage[] = "백업 파일이 Corvilex DB 가 아닙니다";
constexpr char kNoStudentMessage[] = "백업 파일이 Corvilex DB 가 아닙니다 (student 없음)";
constexpr char kDamagedMessage[] = "백업 파일의 데이터베이스가 손상되었습니다";
constexpr char kNewerVersionMessage[] =
    "더 새 버전의 Corvilex 에서 만든 백업입니다 — 프로그램을 최신으로 설치한 뒤 복원하세요";
constexpr char kNoDbEntryMessage[] = "백업 파일에 corvilex.db 가 없습니다";
constexpr char kUnreadableEntryMessage[] = "백업 파일을 풀 수 없습니다 (비밀번호 확인): ";
constexpr char kIncomingBusyMessage[] = "복원할 데이터베이스를 정리하지 못했습니다 — 잠시 뒤 다시 시도하세요";
constexpr char kLiveBusyMessage[] =
    "데이터베이스를 쓰는 중이라 복원을 시작하지 못했습니다 — 잠시 뒤 다시 시도하세요";

// Tables that every schema version from 1 on has, and those from version 2 on.
constexpr const char* kTablesV1[] = {"student", "assignment_run", "app_user", "audit_log", "app_setting"};
constexpr const char* kTablesV2[] = {"ban_group", "ban_config"};

constexpr char kDamagedArchiveMessage[] = "백업 파일이 손상되었습니다 (적힌 크기보다 내용이 깁니다)";
constexpr char kNotMigratableMessage[] =
    "백업 파일이 Corvilex DB 가 아니거나 손상되어 지금 버전으로 올릴 수 없습니다";

PlatformError io_errno(int err) { return error_from_io(std::error_code(err, std::generic_category())); }

// "12.3 MB": a size for the user, in megabytes of 1,000,000 bytes.
std::string megabytes(std::uintmax_t bytes) {
  const std::uintmax_t tenths = (bytes + 50'000) / 100'000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// Closes the libzip handles however the unpacking ends.
struct ZipReader {
  zip_t* archive = nullptr;
  zip_file_t* entry = nullptr;
  ~ZipReader() {
    if (entry) zip_fclose(entry);
    if (archive) zip_discard(archive);
  }
};

// Steps 2 to 6: the archive's "corvilex.db" entry, decrypted and inflated,
// into a connection of its own that holds the database in memory: the plain
// database is never written to a file, so a crash cannot leave it on the disk.
Result<db::Db> unpack_database(const fs::path& archive_path, std::string_view password, const fs::path& data_folder) {
  const int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_errno(errno));
  ZipReader zip;
  int code = 0;
  zip.archive = zip_fdopen(fd, 0, &code);
  if (!zip.archive) {
    ::close(fd);
    return std::unexpected(map_zip_error(code));
  }
  const zip_int64_t index = zip_name_locate(zip.archive, kDatabaseEntry, 0);
  if (index < 0) return fail(ErrorKind::Validation, kNoDbEntryMessage);
  // A U+0000 cannot be part of any archive's password; the library would cut it short.
  if (password.find('\0') != std::string_view::npos) return fail(ErrorKind::Validation, kWrongPasswordMessage);
  const std::string pass(password);
  // No password at all reads an encrypted entry as "no password given", which is a wrong one here.
  zip.entry = zip_fopen_index_encrypted(zip.archive, static_cast<zip_uint64_t>(index), 0,
                                        pass.empty() ? nullptr : pass.c_str());
  if (!zip.entry) {
    zip_error_t* error = zip_get_error(zip.archive);
    if (zip_error_code_zip(error) == ZIP_ER_NOPASSWD) return fail(ErrorKind::Validation, kWrongPasswordMessage);
    return std::unexpected(map_zip_error(zip_error_code_zip(error)));
  }

  // The unpacked file and its re-encrypted copy both need room: refuse up
  // front what cannot fit rather than fill the disk, and never unpack more
  // than the archive declared.
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip.archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    return fail(ErrorKind::Io, std::string("zip 오류: ") + zip_error_korean(ZIP_ER_INCONS));
  }
  const std::uintmax_t declared = stat.size;
  if (auto free = free_bytes(data_folder); free && declared > *free / 2) {
    return fail(ErrorKind::Io, "디스크 공간이 부족해 복원할 수 없습니다 — 백업의 데이터베이스는 " + megabytes(declared) +
                                   "이고 풀어서 옮기려면 그 두 배가 필요한데, 남은 공간은 " + megabytes(*free) +
                                   "입니다. 공간을 비운 뒤 다시 시도하세요");
  }

  // The engine takes the block over (and frees it with the connection).
  std::unique_ptr<unsigned char, decltype(&sqlite3_free)> block(
      static_cast<unsigned char*>(sqlite3_malloc64(std::max<std::uintmax_t>(declared, 1))), &sqlite3_free);
  if (!block) return fail(ErrorKind::Io, "메모리가 부족해 백업 파일을 풀 수 없습니다 (" + megabytes(declared) + ")");
  std::vector<char> buffer(1 << 20);
  std::uintmax_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(zip.entry, buffer.data(), buffer.size());
    if (n < 0) {
      return fail(ErrorKind::Validation,
                  kUnreadableEntryMessage + zip_error_korean(zip_error_code_zip(zip_file_get_error(zip.entry))));
    }
    if (n == 0) break;
    if (total + static_cast<std::uintmax_t>(n) > declared) return fail(ErrorKind::Validation, kDamagedArchiveMessage);
    std::memcpy(block.get() + total, buffer.data(), static_cast<std::size_t>(n));
    total += static_cast<std::uintmax_t>(n);
  }

  auto conn = db::Db::open(":memory:");
  if (!conn) return std::unexpected(conn.error());
  const int rc = sqlite3_deserialize(conn->handle(), "main", block.get(), static_cast<sqlite3_int64>(total),
                                     static_cast<sqlite3_int64>(std::max<std::uintmax_t>(declared, 1)),
                                     SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
  // The engine owns the block now, also when it refused it.
  block.release();
  if (rc != SQLITE_OK) return std::unexpected(db::last_error(*conn));
  return std::move(*conn);
}

Result<std::int64_t> query_int(db::Db& conn, std::string_view sql, std::optional<std::string_view> param = {}) {
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(st.error());
  if (param) st->bind(1, *param);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(error_from_db("no row"));
  return st->int64(0);
}

// Steps 7 to 9 and the checks of a file from outside: read with an untrusted
// schema, intact, with the tables of its schema version, not from a newer program.
Status check_plain_database(db::Db& plain) {
  if (auto r = plain.exec(kUntrustedSchemaSql); !r) return r;
  auto students = query_int(plain, kStudentCountSql);
  if (!students) return fail(ErrorKind::Validation, kNotCorvilexMessage);
  if (*students == 0) return fail(ErrorKind::Validation, kNoStudentMessage);
  {
    auto st = plain.prepare(kQuickCheckSql);
    if (!st) return fail(ErrorKind::Validation, kNotCorvilexMessage);
    auto row = st->step();
    if (!row || !*row) return fail(ErrorKind::Validation, kDamagedMessage);
    if (st->text(0) != "ok") return fail(ErrorKind::Validation, kDamagedMessage);
  }
  auto version = db::current_schema_version(plain);
  if (!version) return std::unexpected(version.error());
  if (*version > db::LATEST_SCHEMA_VERSION) return fail(ErrorKind::Validation, kNewerVersionMessage);
  // Every Corvilex database has its tables from the first migration on: a
  // student table without a schema version comes from another program.
  if (*version < 1) return fail(ErrorKind::Validation, kNotCorvilexMessage);
  std::vector<const char*> expected;
  if (*version >= 1) expected.insert(expected.end(), std::begin(kTablesV1), std::end(kTablesV1));
  if (*version >= 2) expected.insert(expected.end(), std::begin(kTablesV2), std::end(kTablesV2));
  for (const char* table : expected) {
    auto count = query_int(plain, kTableCountSql, table);
    if (!count) return std::unexpected(count.error());
    if (*count == 0) return fail(ErrorKind::Validation, std::string(kNotCorvilexMessage) + " (" + table + " 없음)");
  }
  return {};
}

struct Prepared {
  fs::path incoming;
};

// Steps 1 to 18: a durable, re-keyed, migrated copy at the incoming path.
// Nothing of the live database is touched; on failure nothing is left behind.
Status prepare_incoming(const fs::path& archive_dir, const fs::path& db_path, const keystore::DbKey& key,
                        const fs::path& archive, std::string_view password, const fs::path& incoming) {
  auto plain_conn = unpack_database(archive, password, db_path.parent_path());
  if (!plain_conn) return std::unexpected(plain_conn.error());
  notify_step("unpacked", archive);
  if (auto r = check_plain_database(*plain_conn); !r) return r;

  remove_db_files(incoming);
  notify_step("rekey", incoming);
  if (auto r = rekey_into(*plain_conn, incoming, key); !r) return r;
  plain_conn->close();
  notify_step("rekeyed", incoming);

  {
    auto conn = db::open_database(incoming, key);
    if (!conn) return std::unexpected(conn.error());
    if (auto r = conn->exec(kUntrustedSchemaSql); !r) return r;
    if (auto r = db::run_migrations(*conn); !r) {
      log::warn(kLogTarget, "복원할 DB 의 스키마 올리기 실패: " + r.error().message);
      return fail(ErrorKind::Validation, kNotMigratableMessage);
    }
    carry_over_sequences(db_path, key, *conn);
    auto busy = checkpoint_truncate(*conn);
    if (!busy) return std::unexpected(busy.error());
    if (*busy != 0) return fail(ErrorKind::Internal, kIncomingBusyMessage);
  }
  std::error_code ec;
  for (const char* suffix : kSideSuffixes) fs::remove(path_with_suffix(incoming, suffix), ec);
  if (auto r = durable::sync_file(incoming); !r) return r;
  (void)archive_dir;
  notify_step("prepared", incoming);
  return {};
}

// Steps 24 and 25: puts the previous database back after a failed swap.
PlatformError roll_back(const fs::path& db_path, const fs::path& incoming, const fs::path& restoring,
                        bool live_existed, PlatformError error) {
  if (!path_exists(restoring)) {
    if (live_existed) {
      for (const char* suffix : kSideSuffixes) {
        const fs::path side = path_with_suffix(restoring, suffix);
        if (!path_exists(side)) continue;
        if (!rename_file(side, path_with_suffix(db_path, suffix))) {
          log::error(kLogTarget, "복원 실패 후 부속 파일 되돌리기 실패 (" + side.string() + ")");
        }
      }
      (void)durable::sync_folder(db_path.parent_path());
    }
    remove_db_files(incoming);
    return error;
  }
  remove_db_files(db_path);
  if (auto back = move_db_files(restoring, db_path); !back) {
    log::error(kLogTarget, "복원 실패 후 원래 DB 되돌리기 실패: " + back.error().message + " (" + restoring.string() + ")");
    return PlatformError{
        "복원에 실패했고 원래 DB 를 되돌리지 못했습니다 — 프로그램을 다시 켜면 되돌립니다. 그래도 안 되면 "
        "고객센터에 연락하세요 (원래 DB: " +
            restoring.string() + ")",
        ErrorKind::Internal};
  }
  log::warn(kLogTarget, "복원 실패 — 원래 DB 로 되돌렸습니다: " + error.message);
  remove_db_files(incoming);
  return error;
}

}  // namespace

Result<std::int64_t> checkpoint_truncate(db::Db& conn) { return query_int(conn, kCheckpointSql); }

Status rekey_into(db::Db& conn, const fs::path& target, const keystore::DbKey& key) {
  // The key goes in as a bound raw-key text ("x'<64 hex digits>'"), bound
  // without a copy and wiped once the statement is gone: it never appears in
  // SQL text, in a trace or in a log.
  std::string key_text = "x'" + keystore::key_to_hex(key) + "'";
  Status attached;
  {
    auto attach = conn.prepare(kAttachEncryptedSql);
    if (!attach) {
      attached = std::unexpected(attach.error());
    } else {
      attach->bind(1, target.string());
      const int rc = sqlite3_bind_text(attach->handle(), 2, key_text.data(), static_cast<int>(key_text.size()),
                                       SQLITE_STATIC);
      if (rc != SQLITE_OK) {
        attached = std::unexpected(db::last_error(conn));
      } else {
        attached = attach->run();
      }
    }
  }
  keystore::secure_wipe(key_text.data(), key_text.size());
  if (!attached) return attached;

  Status exported = conn.exec(kEncryptedFastWritesSql);
  if (exported) {
    auto st = conn.prepare(kExportEncryptedSql);
    if (!st) {
      exported = std::unexpected(st.error());
    } else if (auto row = st->step(); !row) {
      exported = std::unexpected(row.error());
    }
  }
  if (auto detached = conn.exec(kDetachEncryptedSql); !detached) return detached;
  return exported;
}

void carry_over_sequences(const fs::path& live_path, const keystore::DbKey& key, db::Db& incoming) {
  if (!path_exists(live_path)) return;
  std::vector<std::pair<std::string, std::int64_t>> rows;
  {
    auto live = db::open_database(live_path, key);
    Status read = live ? Status{} : Status(std::unexpected(live.error()));
    if (read) {
      auto st = live->prepare(kSelectSequencesSql);
      if (!st) {
        read = std::unexpected(st.error());
      } else {
        for (;;) {
          auto row = st->step();
          if (!row) {
            read = std::unexpected(row.error());
            break;
          }
          if (!*row) break;
          rows.emplace_back(st->text(0), st->int64(1));
        }
      }
    }
    if (!read) {
      log::warn(kLogTarget, "지금 DB 의 번호 매김을 읽지 못해 이어 붙이지 않습니다: " + read.error().message);
      return;
    }
  }
  for (const auto& [name, seq] : rows) {
    Status done;
    auto raise = incoming.prepare(kRaiseSequenceSql);
    if (!raise) {
      done = std::unexpected(raise.error());
    } else if (done = raise->bind(1, name).bind(2, seq).run(); done && incoming.changes() == 0) {
      auto insert = incoming.prepare(kInsertSequenceSql);
      done = insert ? insert->bind(1, name).bind(2, seq).run() : Status(std::unexpected(insert.error()));
    }
    if (!done) log::warn(kLogTarget, "번호 매김 이어 붙이기 실패 (" + name + "): " + done.error().message);
  }
}

Result<db::Db> restore_backup(const fs::path& data_dir, const fs::path& db_path, const keystore::DbKey& key,
                              const fs::path& archive, std::string_view password) {
  const fs::path archive_dir = data_dir / kBackupFolderName;
  if (auto made = durable::create_private_dirs(archive_dir); !made) return std::unexpected(made.error());
  const std::string stamp = time::file_stamp_now();
  const fs::path incoming = path_with_suffix(db_path, kIncomingMark + stamp);

  Status prepared = prepare_incoming(archive_dir, db_path, key, archive, password, incoming);
  if (!prepared) {
    remove_db_files(incoming);
    return std::unexpected(prepared.error());
  }

  const fs::path restoring = path_with_suffix(db_path, kRestoringMark + stamp);
  const bool live_existed = path_exists(db_path);
  if (live_existed) {
    if (auto moved = move_db_files(db_path, restoring); !moved) {
      return std::unexpected(roll_back(db_path, incoming, restoring, live_existed, moved.error()));
    }
    notify_step("moved-aside", restoring);
  }
  Status renamed = swap_step_fails("rename-in")
                       ? Status(fail(ErrorKind::Io, "rename refused for a test"))
                       : rename_file(incoming, db_path);
  if (renamed) renamed = durable::sync_folder(db_path.parent_path());
  if (!renamed) return std::unexpected(roll_back(db_path, incoming, restoring, live_existed, renamed.error()));
  notify_step("renamed-in", db_path);

  auto conn = swap_step_fails("open") ? Result<db::Db>(fail(ErrorKind::Db, "open refused for a test"))
                                      : db::open_database(db_path, key);
  if (!conn) return std::unexpected(roll_back(db_path, incoming, restoring, live_existed, conn.error()));
  notify_step("opened", db_path);

  if (live_existed) {
    if (auto kept = keep_as_pre_restore(restoring, db_path); !kept) {
      log::warn(kLogTarget, "복원 전 DB 의 보관 이름 바꾸기 실패 (다음 실행 때 정리): " + kept.error().message);
    }
    notify_step("kept", db_path);
  }
  return std::move(*conn);
}

Status restore_platform(Platform& platform, const fs::path& archive, std::string_view password) {
  const Session restorer = platform.session;
  if (!path_exists(archive)) return fail(ErrorKind::NotFound, kArchiveMissingMessage);

  auto busy = checkpoint_truncate(platform.conn);
  if (!busy) return std::unexpected(busy.error());
  if (*busy != 0) return fail(ErrorKind::Internal, kLiveBusyMessage);

  // Nothing may hold the database file open while it is swapped: an in-memory
  // connection stands in until the restored (or the reopened) one is installed.
  auto memory = db::Db::open(":memory:");
  if (!memory) return std::unexpected(memory.error());
  {
    db::Db live = std::move(platform.conn);
    platform.conn = std::move(*memory);
    live.close();
  }

  auto restored = restore_backup(platform.data_dir, platform.db_path, platform.db_key, archive, password);
  if (restored) {
    platform.conn = std::move(*restored);
    const std::string by = restorer ? restorer->username : std::string();
    insert_audit(platform.conn, restorer, "RESTORE", "backup", archive.string(), "by " + by);
    platform.session.reset();
    return {};
  }
  if (path_exists(platform.db_path)) {
    auto reopened = db::open_database(platform.db_path, platform.db_key);
    if (!reopened) return std::unexpected(reopened.error());
    platform.conn = std::move(*reopened);
    return std::unexpected(restored.error());
  }
  platform.session.reset();
  return std::unexpected(restored.error());
}

}  // namespace corvilex::backup
