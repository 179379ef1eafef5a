// Accounts: the app_user rows (`User`) and the repository operations on them.
// Every operation works on the open connection and answers its result or a Db
// error. The password hash never leaves this layer in any JSON record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/session.hpp"

namespace corvilex {

// One row of app_user.
struct User {
  std::int32_t id = 0;
  std::string username;
  std::string password_hash;
  std::optional<std::string> display_name;
  Role role = Role::User;
  bool enabled = true;
  bool must_change_pw = false;
  std::optional<std::string> last_login_at;
  std::int32_t failed_count = 0;
  std::optional<std::string> locked_until;

  bool operator==(const User&) const = default;
};

// The session snapshot of an account.
SessionUser session_from_user(const User& user);

// Reads the current row of a statement that selected the user columns in
// their order (id, username, password_hash, display_name, role, enabled,
// must_change_pw, last_login_at, failed_count, locked_until). A NULL where a
// value belongs, a value of another type or an unknown role (written by
// another tool) reads as the column's default (role USER, enabled, no forced
// change, no failures; an unreadable hash matches no password), with a
// warning in the log naming the row and the column.
Result<User> map_user_row(const db::Stmt& stmt);

Result<std::optional<User>> find_user_by_username(db::Db& conn, std::string_view username);
Result<std::optional<User>> get_user(db::Db& conn, std::int32_t id);
// Every account, in ascending id order.
Result<std::vector<User>> list_users(db::Db& conn);
Result<std::int64_t> count_users(db::Db& conn);
// Enabled accounts with the role ADMIN.
Result<std::int64_t> count_enabled_admins(db::Db& conn);

// A new account: enabled, must change its password, no failures. Answers its id.
Result<std::int32_t> insert_user(db::Db& conn, std::string_view username, std::string_view password_hash,
                                 const std::optional<std::string>& display_name, Role role);
// New hash and must-change flag; also clears the failure count and the lock.
Status update_password(db::Db& conn, std::int32_t id, std::string_view password_hash, bool must_change_pw);
// Clears the failure count and the lock.
Status unlock_user(db::Db& conn, std::int32_t id);
// A successful sign-in: last_login_at = `now_text`, no failures, no lock.
Status record_login(db::Db& conn, std::int32_t id, std::string_view now_text);
// One more failed sign-in; answers the new count (nothing when the row is gone).
Result<std::optional<std::int32_t>> increment_failed_count(db::Db& conn, std::int32_t id);
Status set_locked_until(db::Db& conn, std::int32_t id, std::string_view until_text);
// These answer the number of rows changed (0: no such account).
Result<int> set_user_enabled_row(db::Db& conn, std::int32_t id, bool enabled, std::string_view now_text);
Result<int> set_user_role_row(db::Db& conn, std::int32_t id, Role role, std::string_view now_text);
Result<int> delete_user_row(db::Db& conn, std::int32_t id);

}  // namespace corvilex
