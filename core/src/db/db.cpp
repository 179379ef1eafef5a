/*
 * Wraps SQLite connections, statements and transactions in objects that own their handle and
 * release it on destruction. Work runs from prepare through chained binds to step or run; a failed
 * bind is held in the statement and comes out at the next step. Engine failures become a
 * PlatformError built from the connection's last error, so that must happen before another call on
 * the connection replaces it. A transaction begins in its constructor and rolls back in its
 * destructor unless it was committed.
 */
#include "corvilex/db.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <string>
#include <utility>

#include "corvilex/log.hpp"

namespace corvilex::db {

namespace {

constexpr char kLogTarget[] = "corvilex_core::db";

// Whether the engine's last failure on `db` was a full disk: SQLITE_FULL (the
// engine's word for ENOSPC on a write, and for a database at its size limit),
// or an I/O failure whose system error says the disk or the quota is full.
bool disk_full(sqlite3* db) {
  // The low byte of an extended code is the primary code: SQLITE_IOERR_WRITE is 778, and 778 &
  // 0xff is 10, SQLITE_IOERR.
  const int code = sqlite3_extended_errcode(db);
  if ((code & 0xff) == SQLITE_FULL) return true;
  if ((code & 0xff) != SQLITE_IOERR) return false;
  const int system_error = sqlite3_system_errno(db);
  return system_error == ENOSPC || system_error == EDQUOT;
}

// The Korean text for the failures a user can meet, or none.
const char* korean_text(sqlite3* db) {
  // Tested first, because a full disk reported as SQLITE_IOERR would otherwise get the general I/O
  // message below.
  if (disk_full(db)) return kDiskFullMessage;
  switch (sqlite3_extended_errcode(db) & 0xff) {
    case SQLITE_NOMEM: return kOutOfMemoryMessage;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kDbBusyMessage;
    case SQLITE_READONLY: return kDbReadOnlyMessage;
    case SQLITE_IOERR: return kDbIoErrorMessage;
    case SQLITE_CORRUPT: return kDbDamagedAtRunMessage;
    default: return nullptr;
  }
}

// The engine's failure on `db`, with `text` (the engine's own when none). A
// failure told in Korean leaves the engine's text and code in the log.
PlatformError db_error(sqlite3* db, const char* text = nullptr) {
  if (!db) return error_from_db("database not open");
  // Copied at once: the buffer behind sqlite3_errmsg may change with the next call on the
  // connection.
  const std::string engine_text = text ? text : sqlite3_errmsg(db);
  if (const char* korean = korean_text(db)) {
    log::warn(kLogTarget, "데이터베이스 오류 (코드 " + std::to_string(sqlite3_extended_errcode(db)) +
                              ", 시스템 오류 " + std::to_string(sqlite3_system_errno(db)) + "): " + engine_text);
    return PlatformError{korean, ErrorKind::Db};
  }
  return error_from_db(engine_text);
}

}  // namespace

PlatformError last_error(const Db& db) { return db_error(db.handle()); }

// ---- Stmt ----

Stmt::Stmt(Stmt&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      bind_error_(std::move(other.bind_error_)) {}

// The old statement is finalized before the new one is taken over. Without the self-assignment
// check it would finalize the very handle it has to keep.
Stmt& Stmt::operator=(Stmt&& other) noexcept {
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    bind_error_ = std::move(other.bind_error_);
  }
  return *this;
}

Stmt::~Stmt() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// Only the first failure of a bind chain is kept, translated while the connection still holds its
// error.
void Stmt::note_bind(int rc) {
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = db_error(db_);
}

// Parameter indexes start at 1, while the column getters below count from 0.
Stmt& Stmt::bind(int index, std::int64_t value) {
  note_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}
Stmt& Stmt::bind(int index, double value) {
  note_bind(sqlite3_bind_double(stmt_, index, value));
  return *this;
}
// SQLITE_TRANSIENT makes the engine copy the text, so the view may end right after the call. A
// view whose data() is null binds NULL, not an empty string.
Stmt& Stmt::bind(int index, std::string_view value) {
  note_bind(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Stmt& Stmt::bind_null(int index) {
  note_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}

// True means a row is ready for the column getters, false that the statement has finished. After a
// failed bind it never reaches the engine, where the unset parameter would count as NULL.
Result<bool> Stmt::step() {
  if (bind_error_) return std::unexpected(*bind_error_);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(db_error(db_));
}

// Steps to the end and discards any rows, so a write is complete when this returns success.
Status Stmt::run() {
  for (;;) {
    auto r = step();
    if (!r) return std::unexpected(r.error());
    if (!*r) return {};
  }
}

// Makes the statement ready to run again. Every parameter must be bound anew, since a cleared one
// reads as NULL.
void Stmt::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_error_.reset();
}

bool Stmt::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
// NULL reads as 0 in the numeric getters; is_null tells the two apart.
std::int64_t Stmt::int64(int column) const { return sqlite3_column_int64(stmt_, column); }
int Stmt::int32(int column) const { return sqlite3_column_int(stmt_, column); }
double Stmt::real(int column) const { return sqlite3_column_double(stmt_, column); }
// Returns a copy because the engine's buffer does not outlive the next step or reset. NULL becomes
// an empty string; opt_text keeps it distinct.
std::string Stmt::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // column_bytes after column_text gives the UTF-8 length; text may hold NULs.
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}
std::optional<std::string> Stmt::opt_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

// ---- Db ----

Db::Db(Db&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Db::~Db() { close(); }

// Clearing the pointer makes a second close, or the destructor after it, do nothing.
void Db::close() {
  if (db_) {
    // close_v2 defers the close until unfinalized statements go away.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Result<Db> Db::open(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  // A missing file is created, and a path beginning with "file:" is read as a URI. NOMUTEX leaves
  // the connection without its own lock, so two threads must not use it at the same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the error text and must be closed,
    // in that order.
    PlatformError err = raw ? db_error(raw) : error_from_db(sqlite3_errstr(rc));
    if (raw) sqlite3_close_v2(raw);
    return std::unexpected(err);
  }
  sqlite3_extended_result_codes(raw, 1);
  return Db(raw);
}

// Compiles only the first statement in the text; several at once need exec().
Result<Stmt> Db::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    return std::unexpected(db_error(db_));
  }
  return Stmt(db_, stmt);
}

Status Db::exec(std::string_view sql) {
  // sqlite3_exec needs a NUL-terminated text.
  const std::string text(sql);
  char* msg = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    // The message is copied into the error before it is freed; when it is null, the connection's
    // own text is used.
    PlatformError err = db_error(db_, msg);
    sqlite3_free(msg);
    return std::unexpected(err);
  }
  return {};
}

std::int64_t Db::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
// Counts the rows of the latest INSERT, UPDATE or DELETE; a SELECT in between leaves the number
// unchanged.
int Db::changes() const { return sqlite3_changes(db_); }
std::string Db::errmsg() const { return db_ ? sqlite3_errmsg(db_) : std::string(); }

// ---- Transaction ----

Transaction::Transaction(Db& db, bool immediate) : db_(db), begun_(db.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN")) {
  // A failed BEGIN counts as finished. Otherwise, when BEGIN fails because a transaction is
  // already open, the destructor would roll back that outer one.
  done_ = !begun_.has_value();
}

Transaction::~Transaction() {
  if (!done_) (void)db_.exec("ROLLBACK");
}

Status Transaction::commit() {
  if (done_) return fail(ErrorKind::Internal, "transaction already finished");
  // A failed COMMIT, for example on a busy database, leaves done_ false, so the caller may try
  // again or let the destructor roll back.
  auto r = db_.exec("COMMIT");
  if (r) done_ = true;
  return r;
}

}  // namespace corvilex::db
