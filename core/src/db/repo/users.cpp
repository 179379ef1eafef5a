#include "corvilex/users.hpp"

#include <sqlite3.h>

#include <limits>

#include "corvilex/time.hpp"

namespace corvilex {

namespace {

constexpr char kUserColumns[] =
    "SELECT id, username, password_hash, display_name, role, enabled, must_change_pw, last_login_at, "
    "failed_count, locked_until ";
constexpr char kFromByUsername[] = "FROM app_user WHERE username = ?1";
constexpr char kFromById[] = "FROM app_user WHERE id = ?1";
constexpr char kFromAllOrdered[] = "FROM app_user ORDER BY id";
constexpr char kCountUsersSql[] = "SELECT COUNT(*) FROM app_user";
constexpr char kCountEnabledAdminsSql[] = "SELECT COUNT(*) FROM app_user WHERE role = 'ADMIN' AND enabled = 1";
constexpr char kInsertUserSql[] =
    "INSERT INTO app_user (username, password_hash, display_name, role, enabled, must_change_pw, failed_count, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 1, 1, 0, ?5, ?5)";
constexpr char kUpdatePasswordSql[] =
    "UPDATE app_user SET password_hash = ?2, must_change_pw = ?3, failed_count = 0, locked_until = NULL, "
    "updated_at = ?4 WHERE id = ?1";
constexpr char kUnlockUserSql[] = "UPDATE app_user SET failed_count = 0, locked_until = NULL WHERE id = ?1";
constexpr char kRecordLoginSql[] =
    "UPDATE app_user SET last_login_at = ?2, failed_count = 0, locked_until = NULL WHERE id = ?1";
constexpr char kIncrementFailedSql[] =
    "UPDATE app_user SET failed_count = failed_count + 1 WHERE id = ?1 RETURNING failed_count";
constexpr char kSetLockedUntilSql[] = "UPDATE app_user SET locked_until = ?2 WHERE id = ?1";
constexpr char kSetEnabledSql[] = "UPDATE app_user SET enabled = ?2, updated_at = ?3 WHERE id = ?1";
constexpr char kSetRoleSql[] = "UPDATE app_user SET role = ?2, updated_at = ?3 WHERE id = ?1";
constexpr char kDeleteUserSql[] = "DELETE FROM app_user WHERE id = ?1";

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

PlatformError bad_column(int column, int type, const char* wanted) {
  return error_from_db("Invalid column type " + std::string(type_name(type)) + " at index: " + std::to_string(column) +
                       ", expected " + wanted);
}

// Typed column readers that refuse a stored value of another type.
Result<std::int32_t> int32_col(const db::Stmt& s, int c) {
  const int type = sqlite3_column_type(s.handle(), c);
  if (type != SQLITE_INTEGER) return std::unexpected(bad_column(c, type, "Integer"));
  const std::int64_t v = s.int64(c);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(error_from_db("Integer " + std::to_string(v) + " out of range at index " + std::to_string(c)));
  }
  return static_cast<std::int32_t>(v);
}

Result<std::string> text_col(const db::Stmt& s, int c) {
  const int type = sqlite3_column_type(s.handle(), c);
  if (type != SQLITE_TEXT) return std::unexpected(bad_column(c, type, "Text"));
  return s.text(c);
}

Result<std::optional<std::string>> opt_text_col(const db::Stmt& s, int c) {
  const int type = sqlite3_column_type(s.handle(), c);
  if (type == SQLITE_NULL) return std::optional<std::string>();
  if (type != SQLITE_TEXT) return std::unexpected(bad_column(c, type, "Text"));
  return std::optional<std::string>(s.text(c));
}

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
  if (!*row) return std::unexpected(error_from_db("Query returned no rows"));
  return st->int64(0);
}

Result<int> run_changes(db::Db& conn, db::Stmt& st) {
  if (auto r = st.run(); !r) return std::unexpected(r.error());
  return conn.changes();
}

}  // namespace

SessionUser session_from_user(const User& user) {
  return SessionUser{user.id, user.username, user.display_name, user.role, user.must_change_pw};
}

Result<User> map_user_row(const db::Stmt& s) {
  User u;
  auto id = int32_col(s, 0);
  if (!id) return std::unexpected(id.error());
  u.id = *id;
  auto username = text_col(s, 1);
  if (!username) return std::unexpected(username.error());
  u.username = std::move(*username);
  auto hash = text_col(s, 2);
  if (!hash) return std::unexpected(hash.error());
  u.password_hash = std::move(*hash);
  auto display = opt_text_col(s, 3);
  if (!display) return std::unexpected(display.error());
  u.display_name = std::move(*display);
  auto role = text_col(s, 4);
  if (!role) return std::unexpected(role.error());
  u.role = *role == "ADMIN" ? Role::Admin : Role::User;
  auto enabled = int32_col(s, 5);
  if (!enabled) return std::unexpected(enabled.error());
  u.enabled = *enabled != 0;
  auto must = int32_col(s, 6);
  if (!must) return std::unexpected(must.error());
  u.must_change_pw = *must != 0;
  auto last = opt_text_col(s, 7);
  if (!last) return std::unexpected(last.error());
  u.last_login_at = std::move(*last);
  auto failed = int32_col(s, 8);
  if (!failed) return std::unexpected(failed.error());
  u.failed_count = *failed;
  auto locked = opt_text_col(s, 9);
  if (!locked) return std::unexpected(locked.error());
  u.locked_until = std::move(*locked);
  return u;
}

Result<std::optional<User>> find_user_by_username(db::Db& conn, std::string_view username) {
  return query_one(conn, kFromByUsername, [&](db::Stmt& st) { st.bind(1, username); });
}

Result<std::optional<User>> get_user(db::Db& conn, std::int32_t id) {
  return query_one(conn, kFromById, [&](db::Stmt& st) { st.bind(1, id); });
}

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

Result<std::int64_t> count_enabled_admins(db::Db& conn) { return count(conn, kCountEnabledAdminsSql); }

Result<std::int32_t> insert_user(db::Db& conn, std::string_view username, std::string_view password_hash,
                                 const std::optional<std::string>& display_name, Role role) {
  auto st = conn.prepare(kInsertUserSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, username).bind(2, password_hash).bind(3, display_name).bind(4, role_name(role)).bind(5, time::now_text());
  if (auto r = st->run(); !r) return std::unexpected(r.error());
  return static_cast<std::int32_t>(conn.last_insert_rowid());
}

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

Status record_login(db::Db& conn, std::int32_t id, std::string_view now_text) {
  auto st = conn.prepare(kRecordLoginSql);
  if (!st) return std::unexpected(st.error());
  return st->bind(1, id).bind(2, now_text).run();
}

Result<std::optional<std::int32_t>> increment_failed_count(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(kIncrementFailedSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::int32_t>();
  auto n = int32_col(*st, 0);
  if (!n) return std::unexpected(n.error());
  // Finish the statement so that the update is complete before anything else runs.
  if (auto done = st->step(); !done) return std::unexpected(done.error());
  return std::optional<std::int32_t>(*n);
}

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

Result<int> delete_user_row(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(kDeleteUserSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  return run_changes(conn, *st);
}

}  // namespace corvilex
