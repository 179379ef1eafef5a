#include "corvilex/connection.hpp"

#include <sqlite3.h>

#include <string>

#include "corvilex/durable_file.hpp"

namespace corvilex::db {

namespace {

constexpr char kKeyStatementHead[] = "PRAGMA key = \"x'";  // 16 characters
constexpr char kKeyStatementTail[] = "'\";";
constexpr char kKeyCheckSql[] = "SELECT count(*) FROM sqlite_master";
constexpr char kJournalModeSql[] = "PRAGMA journal_mode = WAL";
// With the write-ahead log, NORMAL syncs at checkpoints instead of at every
// commit: the file stays consistent through a crash or a power cut, and at
// worst the last commits before a power cut are gone. A commit no longer waits
// for the disk, which was most of the time of every changing command (a whole
// grade uploaded student by student waited seconds for it).
constexpr char kSynchronousSql[] = "PRAGMA synchronous = NORMAL";
constexpr char kForeignKeysSql[] = "PRAGMA foreign_keys = ON";
constexpr char kCreateSchemaVersionSql[] =
    "CREATE TABLE IF NOT EXISTS schema_version ("
    "version INTEGER PRIMARY KEY, "
    "applied_at TEXT NOT NULL DEFAULT (datetime('now')))";
constexpr char kSelectSchemaVersionSql[] = "SELECT COALESCE(MAX(version), 0) FROM schema_version";
constexpr char kCipherVersionSql[] = "PRAGMA cipher_version";
constexpr char kCipherIntegrityCheckSql[] = "PRAGMA cipher_integrity_check";
// SQLCipher 4's page size, which this program never changes.
constexpr std::uintmax_t kCipherPageBytes = 4096;
constexpr char kQuickCheckSql[] = "PRAGMA quick_check";

static_assert(sizeof(kKeyStatementHead) - 1 == 16);

// Keys the connection with the raw key. The statement text holds the key, so
// it is built in one buffer of fixed capacity, handed to the engine directly
// (no copies of ours) and wiped afterwards. It is never logged, and SQL
// tracing is never switched on for the connection.
Status apply_key(Db& conn, const keystore::DbKey& key) {
  std::string statement;
  statement.reserve(sizeof(kKeyStatementHead) + keystore::DB_KEY_BYTES * 2 + sizeof(kKeyStatementTail));
  statement.append(kKeyStatementHead);
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const std::uint8_t b : key.bytes()) {
    statement.push_back(kDigits[b >> 4]);
    statement.push_back(kDigits[b & 0x0f]);
  }
  statement.append(kKeyStatementTail);

  char* msg = nullptr;
  const int rc = sqlite3_exec(conn.handle(), statement.c_str(), nullptr, nullptr, &msg);
  keystore::secure_wipe(statement.data(), statement.size());
  if (rc != SQLITE_OK) {
    PlatformError err = error_from_db(msg ? msg : sqlite3_errmsg(conn.handle()));
    sqlite3_free(msg);
    return std::unexpected(std::move(err));
  }
  return {};
}

// Only success matters: a wrong key makes the first read of the file fail
// ("file is not a database"), whatever the engine's text.
bool key_fits(Db& conn) {
  auto stmt = conn.prepare(kKeyCheckSql);
  if (!stmt) return false;
  auto row = stmt->step();
  return row.has_value() && *row;
}

// Why the key check failed. SQLCipher checks every page against its key:
// with a wrong key no page passes, while a damaged file of the right key
// has pages that pass, or ends inside a page.
bool looks_damaged(Db& conn, const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return false;
  auto stmt = conn.prepare(kCipherIntegrityCheckSql);
  if (!stmt) return false;
  std::uintmax_t failed_pages = 0;
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row) break;
    // Any other finding (a page cut short) means a damaged file.
    if (!stmt->text(0).starts_with("HMAC verification failed")) return true;
    ++failed_pages;
  }
  // The number of pages comes from the file's size: the header that records
  // it is on the first page, which may be the one that does not decrypt.
  return failed_pages < (size + kCipherPageBytes - 1) / kCipherPageBytes;
}

}  // namespace

Status check_database_intact(Db& conn) {
  auto stmt = conn.prepare(kQuickCheckSql);
  if (!stmt) return fail(ErrorKind::Db, kDamagedDbMessage);
  auto row = stmt->step();
  if (!row || !*row || stmt->text(0) != "ok") return fail(ErrorKind::Db, kDamagedDbMessage);
  return {};
}

Result<Db> open_database(const std::filesystem::path& path, const keystore::DbKey& key) {
  if (path.has_parent_path()) {
    if (auto made = durable::create_private_dirs(path.parent_path()); !made) return std::unexpected(made.error());
  }
  auto conn = Db::open(path);
  if (!conn) return std::unexpected(conn.error());
  // From here on every failure closes the connection: `conn` is released on return.
  if (auto keyed = apply_key(*conn, key); !keyed) return std::unexpected(keyed.error());
  if (!key_fits(*conn)) {
    if (looks_damaged(*conn, path)) return fail(ErrorKind::Db, kDamagedDbMessage);
    return fail(ErrorKind::Crypto, kWrongKeyMessage);
  }
  if (auto r = conn->exec(kJournalModeSql); !r) return std::unexpected(r.error());
  if (auto r = conn->exec(kSynchronousSql); !r) return std::unexpected(r.error());
  if (auto r = conn->exec(kForeignKeysSql); !r) return std::unexpected(r.error());
  if (auto r = conn->exec("PRAGMA busy_timeout = " + std::to_string(DB_BUSY_TIMEOUT_MS)); !r) {
    return std::unexpected(r.error());
  }
  return std::move(*conn);
}

Result<std::int64_t> current_schema_version(Db& conn) {
  if (auto r = conn.exec(kCreateSchemaVersionSql); !r) return std::unexpected(r.error());
  auto stmt = conn.prepare(kSelectSchemaVersionSql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // An aggregate always yields one row.
  if (!*row) return std::unexpected(error_from_db("schema_version: no row"));
  return stmt->int64(0);
}

std::optional<std::string> cipher_version(Db& conn) {
  auto stmt = conn.prepare(kCipherVersionSql);
  if (!stmt) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  if (sqlite3_column_type(stmt->handle(), 0) != SQLITE_TEXT) return std::nullopt;
  return stmt->text(0);
}

std::string or_question_mark(const std::optional<std::string>& text) { return text ? *text : std::string("?"); }

}  // namespace corvilex::db
