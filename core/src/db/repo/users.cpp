/*
 * Reads and changes the rows of app_user. Every query that returns accounts uses the same column
 * list and ends in map_user_row, which reads through UserRow so that an odd value becomes a
 * default instead of an error. The writing functions run one statement each and open no
 * transaction, so a caller that must keep a check such as count_enabled_admins together with a
 * write has to wrap both. Some of them return the number of rows changed, which tells the caller
 * whether the account exists.
 */
#include "corvilex/users.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "corvilex/log.hpp"
#include "corvilex/time.hpp"

namespace corvilex {

namespace {

// map_user_row reads these columns by position, so a change in order or number must be made there
// too. The trailing space separates the list from the FROM part appended to it.
constexpr char kUserColumns[] =
    "SELECT id, username, password_hash, display_name, role, enabled, must_change_pw, last_login_at, "
    "failed_count, locked_until ";
constexpr char kFromByUsername[] = "FROM app_user WHERE username = ?1";
constexpr char kFromById[] = "FROM app_user WHERE id = ?1";
constexpr char kFromAllOrdered[] = "FROM app_user ORDER BY id";
constexpr char kCountUsersSql[] = "SELECT COUNT(*) FROM app_user";
constexpr char kCountEnabledAdminsSql[] = "SELECT COUNT(*) FROM app_user WHERE role = 'ADMIN' AND enabled = 1";
// A new account starts enabled, with no failed logins and with must_change_pw set. Both timestamps
// come from the one parameter ?5, so they are equal.
constexpr char kInsertUserSql[] =
    "INSERT INTO app_user (username, password_hash, display_name, role, enabled, must_change_pw, failed_count, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 1, 1, 0, ?5, ?5)";
// A new password also clears the failure count and the lock.
constexpr char kUpdatePasswordSql[] =
    "UPDATE app_user SET password_hash = ?2, must_change_pw = ?3, failed_count = 0, locked_until = NULL, "
    "updated_at = ?4 WHERE id = ?1";
// updated_at stays as it is here, as in the statements that record logins, failures and locks.
constexpr char kUnlockUserSql[] = "UPDATE app_user SET failed_count = 0, locked_until = NULL WHERE id = ?1";
constexpr char kRecordLoginSql[] =
    "UPDATE app_user SET last_login_at = ?2, failed_count = 0, locked_until = NULL WHERE id = ?1";
// SQLite can hold a non-integer in an INTEGER column, hence the typeof test: a stored 4 becomes 5,
// while NULL or 'abc' counts as 0 and becomes 1. RETURNING hands back the new count from the same
// statement, so no other write can slip in between update and read.
constexpr char kIncrementFailedSql[] =
    "UPDATE app_user SET failed_count = (CASE WHEN typeof(failed_count) = 'integer' THEN failed_count ELSE 0 END) + 1 "
    "WHERE id = ?1 RETURNING failed_count";
constexpr char kSetLockedUntilSql[] = "UPDATE app_user SET locked_until = ?2 WHERE id = ?1";
constexpr char kSetEnabledSql[] = "UPDATE app_user SET enabled = ?2, updated_at = ?3 WHERE id = ?1";
constexpr char kSetRoleSql[] = "UPDATE app_user SET role = ?2, updated_at = ?3 WHERE id = ?1";
constexpr char kDeleteUserSql[] = "DELETE FROM app_user WHERE id = ?1";

constexpr char kTarget[] = "corvilex_core::users";

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "정수";
    case SQLITE_FLOAT: return "실수";
    case SQLITE_TEXT: return "텍스트";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

// Reads one account row tolerantly. Another tool may have written a NULL
// where a value belongs, or a value of another type: such a column reads as
// its default (the schema's), and a warning naming the row and the column
// goes to the log, so that one odd row neither hides the account list nor
// reaches the page as an error.
class UserRow {
 public:
  // Keeps a reference only, so the statement must outlive this object and stay on the row being
  // read.
  explicit UserRow(const db::Stmt& s) : s_(s) {}

  // The type is looked at before the value, because SQLite would silently convert, turning text
  // such as 'abc' into 0.
  std::int32_t integer(int c, std::int32_t fallback) const {
    if (type(c) == SQLITE_INTEGER) {
      // Read as 64 bits first; a narrower read would cut a large value down to a wrong but
      // plausible number.
      const std::int64_t v = s_.int64(c);
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(v);
      odd(c, "32비트 범위 밖의 정수 " + std::to_string(v));
      return fallback;
    }
    odd(c, type_name(type(c)));
    return fallback;
  }
  std::string text(int c, std::string fallback) const {
    if (type(c) == SQLITE_TEXT) return s_.text(c);
    odd(c, type_name(type(c)));
    return fallback;
  }
  // NULL is normal in these columns and passes without a warning; only another type is reported.
  std::optional<std::string> optional_text(int c) const {
    if (type(c) == SQLITE_TEXT) return s_.text(c);
    if (type(c) != SQLITE_NULL) odd(c, type_name(type(c)));
    return std::nullopt;
  }
  // Anything but the exact text 'ADMIN' gives Role::User, so a damaged value cannot turn an
  // account into an administrator. 'admin' in lower case gives User plus a warning.
  Role role(int c) const {
    auto name = optional_text(c);
    if (name && *name == "ADMIN") return Role::Admin;
    if (name && *name != "USER") odd(c, "알 수 없는 역할 '" + *name + "'");
    // optional_text has already reported a wrong type but lets NULL pass, so only NULL is left to
    // report.
    if (!name && type(c) == SQLITE_NULL) odd(c, "NULL");
    return Role::User;
  }

 private:
  int type(int c) const { return sqlite3_column_type(s_.handle(), c); }
  // Relies on column 0 being the account id. For a column of the wrong type the callers pass the
  // type name and not the content, so a misplaced password hash does not end up in the log.
  void odd(int c, const std::string& found) const {
    const std::string id = type(0) == SQLITE_INTEGER ? std::to_string(s_.int64(0)) : std::string("?");
    const char* name = sqlite3_column_name(s_.handle(), c);
    log::warn(kTarget, "계정 행의 값을 기본값으로 읽습니다 (표 app_user, 행 id " + id + ", 열 " + (name ? name : "?") +
                           ": " + found + ")");
  }
  const db::Stmt& s_;
};

// An empty optional means no such account, an error means the query failed. The where text is
// joined into the SQL, so it must be a constant; values go in through bind. One step is enough
// because id and username are unique.
Result<std::optional<User>> query_one(db::Db& conn, const char* where, auto bind) {
  auto st = conn.prepare(std::string(kUserColumns) + where);
  if (!st) return std::unexpected(st.error());
  bind(*st);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // SQLITE_DONE at once: no such account.
  if (!*row) return std::optional<User>();
  auto user = map_user_row(*st);
  if (!user) return std::unexpected(user.error());
  return std::optional<User>(std::move(*user));
}

Result<std::int64_t> count(db::Db& conn, const char* sql) {
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // COUNT(*) gives a row even for an empty table, so no row at all is treated as a failure and not
  // as 0.
  if (!*row) return std::unexpected(error_from_db("계정 수를 세지 못했습니다 (결과 행이 없습니다)"));
  return st->int64(0);
}

// The count must be taken before anything else writes on the connection. 0 means no row has that
// id; setting a value the row already had still counts as 1.
Result<int> run_changes(db::Db& conn, db::Stmt& st) {
  if (auto r = st.run(); !r) return std::unexpected(r.error());
  return conn.changes();
}

}  // namespace

// A copy without the password hash and the lock state. Later changes to the account row do not
// reach it.
SessionUser session_from_user(const User& user) {
  return SessionUser{user.id, user.username, user.display_name, user.role, user.must_change_pw};
}

// The statement must be standing on a row selected with kUserColumns.
Result<User> map_user_row(const db::Stmt& s) {
  const UserRow row(s);
  User u;
  u.id = row.integer(0, 0);
  u.username = row.text(1, "");
  // An account without a readable hash cannot sign in (no password matches it).
  u.password_hash = row.text(2, "");
  u.display_name = row.optional_text(3);
  u.role = row.role(4);
  // Any nonzero integer is true. A value that cannot be read falls back to 1, so the account
  // counts as enabled.
  u.enabled = row.integer(5, 1) != 0;
  u.must_change_pw = row.integer(6, 0) != 0;
  u.last_login_at = row.optional_text(7);
  u.failed_count = row.integer(8, 0);
  u.locked_until = row.optional_text(9);
  return u;
}

// The column has no special collation, so case matters: "Admin" and "admin" are different
// accounts.
Result<std::optional<User>> find_user_by_username(db::Db& conn, std::string_view username) {
  return query_one(conn, kFromByUsername, [&](db::Stmt& st) { st.bind(1, username); });
}

Result<std::optional<User>> get_user(db::Db& conn, std::int32_t id) {
  return query_one(conn, kFromById, [&](db::Stmt& st) { st.bind(1, id); });
}

// A database error partway drops the rows read so far; the caller gets the full list or an error.
Result<std::vector<User>> list_users(db::Db& conn) {
  auto st = conn.prepare(std::string(kUserColumns) + kFromAllOrdered);
  if (!st) return std::unexpected(st.error());
  std::vector<User> users;
  while (true) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto user = map_user_row(*st);
    if (!user) return std::unexpected(user.error());
    users.push_back(std::move(*user));
  }
  return users;
}

Result<std::int64_t> count_users(db::Db& conn) { return count(conn, kCountUsersSql); }

// Compares the stored values directly, without the defaults UserRow applies, so a row whose
// enabled is NULL is not counted.
Result<std::int64_t> count_enabled_admins(db::Db& conn) { return count(conn, kCountEnabledAdminsSql); }

// Takes a finished hash, not a password, and returns the new id. A username already in use
// violates the UNIQUE constraint and comes back as an error.
Result<std::int32_t> insert_user(db::Db& conn, std::string_view username, std::string_view password_hash,
                                 const std::optional<std::string>& display_name, Role role) {
  auto st = conn.prepare(kInsertUserSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, username).bind(2, password_hash).bind(3, display_name).bind(4, role_name(role)).bind(5, time::now_text());
  if (auto r = st->run(); !r) return std::unexpected(r.error());
  return static_cast<std::int32_t>(conn.last_insert_rowid());
}

// An id without a row is not an error: the UPDATE matches nothing and still succeeds.
Status update_password(db::Db& conn, std::int32_t id, std::string_view password_hash, bool must_change_pw) {
  auto st = conn.prepare(kUpdatePasswordSql);
  if (!st) return std::unexpected(st.error());
  return st->bind(1, id).bind(2, password_hash).bind(3, must_change_pw ? 1 : 0).bind(4, time::now_text()).run();
}

Status unlock_user(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(kUnlockUserSql);
  if (!st) return std::unexpected(st.error());
  return st->bind(1, id).run();
}

// The caller supplies the time. A successful login also clears earlier failures and any lock.
Status record_login(db::Db& conn, std::int32_t id, std::string_view now_text) {
  auto st = conn.prepare(kRecordLoginSql);
  if (!st) return std::unexpected(st.error());
  return st->bind(1, id).bind(2, now_text).run();
}

// Returns the count after this failure, or nothing if the account does not exist. It sets no lock;
// that takes a separate call to set_locked_until.
Result<std::optional<std::int32_t>> increment_failed_count(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(kIncrementFailedSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::int32_t>();
  // Always an integer (an odd stored count restarts from 0); a count past 32 bits stays at the top.
  const std::int32_t n = static_cast<std::int32_t>(
      std::min<std::int64_t>(st->int64(0), std::numeric_limits<std::int32_t>::max()));
  // Finish the statement so that the update is complete before anything else runs.
  if (auto done = st->step(); !done) return std::unexpected(done.error());
  return std::optional<std::int32_t>(n);
}

// Stores the end of the lock and leaves failed_count as it is.
Status set_locked_until(db::Db& conn, std::int32_t id, std::string_view until_text) {
  auto st = conn.prepare(kSetLockedUntilSql);
  if (!st) return std::unexpected(st.error());
  return st->bind(1, id).bind(2, until_text).run();
}

Result<int> set_user_enabled_row(db::Db& conn, std::int32_t id, bool enabled, std::string_view now_text) {
  auto st = conn.prepare(kSetEnabledSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id).bind(2, enabled ? 1 : 0).bind(3, now_text);
  return run_changes(conn, *st);
}

Result<int> set_user_role_row(db::Db& conn, std::int32_t id, Role role, std::string_view now_text) {
  auto st = conn.prepare(kSetRoleSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id).bind(2, role_name(role)).bind(3, now_text);
  return run_changes(conn, *st);
}

// audit_log has no foreign key to app_user, so the entries of a deleted account remain.
// AUTOINCREMENT does not hand out the old id again, so they cannot attach to a newer account.
Result<int> delete_user_row(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(kDeleteUserSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  return run_changes(conn, *st);
}

}  // namespace corvilex
