/*
 * Carries out account administration on the database connection and session held by the platform
 * object. Operations that change an account run their checks first, then write the row, then
 * record an audit entry, so a refused or failed write returns before anything is audited.
 * Disabling, demoting and deleting share two guards: callers cannot do these to themselves, and
 * the last enabled administrator must stay. Storage errors are handed back to the caller as they
 * came.
 */
#include "corvilex/accounts/user_admin.hpp"

#include <algorithm>

#include "corvilex/accounts/password.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/time.hpp"

namespace corvilex::accounts {

namespace {

// Without a session no id counts as the caller, so the self-checks pass and the last-administrator
// check alone decides.
bool is_caller(const Platform& platform, std::int32_t id) {
  return platform.session && platform.session->user_id == id;
}

}  // namespace

bool username_follows_rule(std::string_view username) {
  if (username.size() < 3 || username.size() > 32) return false;
  // Explicit ranges keep the rule to ASCII whatever the C locale, and bytes of multi-byte
  // characters fail it.
  return std::all_of(username.begin(), username.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
  });
}

// Callers pass in `applies` whether their change could cost an administrator; when it is false
// nothing is queried.
Status ensure_admin_remains(Platform& platform, std::int32_t target_id, bool applies) {
  if (!applies) return {};
  auto target = get_user(platform.conn, target_id);
  if (!target) return std::unexpected(target.error());
  // A missing target is no error here: the caller's row write then changes 0 rows and reports it
  // as not found.
  if (!*target) return {};
  // Only an enabled administrator adds to the count, so a disabled one can be demoted or deleted
  // even when a single enabled one is left.
  if ((*target)->role == Role::Admin && (*target)->enabled) {
    auto admins = count_enabled_admins(platform.conn);
    if (!admins) return std::unexpected(admins.error());
    // The count still includes the target: 1 means nobody would remain, 2 leaves one.
    if (*admins <= 1) return fail(ErrorKind::Validation, kLastAdminMessage);
  }
  return {};
}

Result<std::vector<User>> users_list(Platform& platform) { return list_users(platform.conn); }

Result<Stored<User>> users_create(Platform& platform, const UserCreate& req) {
  // Every allowed character is ASCII, so the byte length is the character count.
  if (!username_follows_rule(req.username)) return fail(ErrorKind::Validation, kUsernameRuleMessage);
  if (auto ok = check_password_policy(req.password); !ok) return std::unexpected(ok.error());
  auto existing = find_user_by_username(platform.conn, req.username);
  // The lookup has two layers: the outer one tells whether the query worked, the inner one whether
  // an account was found.
  if (!existing) return std::unexpected(existing.error());
  if (*existing) return fail(ErrorKind::Validation, "이미 있는 아이디입니다");
  auto hash = hash_password(req.password);
  if (!hash) return std::unexpected(hash.error());
  auto id = insert_user(platform.conn, req.username, *hash, req.display_name, req.role);
  if (!id) return std::unexpected(id.error());
  insert_audit(platform, "CREATE", "user", std::to_string(*id), req.username);
  // A new account must change its password at the first sign-in.
  User written{
      .id = *id,
      .username = req.username,
      .password_hash = std::move(*hash),
      .display_name = req.display_name,
      .role = req.role,
      .enabled = true,
      .must_change_pw = true,
      .last_login_at = std::nullopt,
      .failed_count = 0,
      .locked_until = std::nullopt,
  };
  // The row is already inserted, so the read-back result is passed on unchecked beside the written
  // values; a failed read does not turn the creation into an error.
  return Stored<User>{std::move(written), get_user(platform.conn, *id)};
}

Status users_reset_password(Platform& platform, std::int32_t id, std::string_view new_password) {
  if (auto ok = check_password_policy(new_password); !ok) return ok;
  // The account is looked up before hashing, so a failed lookup ends the call with the password
  // untouched.
  auto user = found(get_user(platform.conn, id), kUserNotFoundMessage);
  if (!user) return std::unexpected(user.error());
  auto hash = hash_password(new_password);
  if (!hash) return std::unexpected(hash.error());
  if (auto r = update_password(platform.conn, id, *hash, true); !r) return r;
  insert_audit(platform, "RESET_PASSWORD", "user", std::to_string(id));
  return {};
}

Status users_set_enabled(Platform& platform, std::int32_t id, bool enabled) {
  // Only disabling is refused for the caller's own account; enabling it goes through.
  if (!enabled && is_caller(platform, id)) return fail(ErrorKind::Validation, "자기 자신은 비활성화할 수 없습니다");
  if (auto ok = ensure_admin_remains(platform, id, !enabled); !ok) return ok;
  auto changed = set_user_enabled_row(platform.conn, id, enabled, time::now_text());
  if (!changed) return std::unexpected(changed.error());
  // This is where an unknown id surfaces, because ensure_admin_remains lets it pass and does no
  // lookup at all when enabling.
  if (*changed == 0) return fail(ErrorKind::NotFound, kUserNotFoundMessage);
  insert_audit(platform, enabled ? "ENABLE" : "DISABLE", "user", std::to_string(id));
  return {};
}

Status users_set_role(Platform& platform, std::int32_t id, Role role) {
  // Setting one's own role to Admin is allowed, since it takes no rights away.
  if (role == Role::User && is_caller(platform, id)) {
    return fail(ErrorKind::Validation, "자기 자신의 관리자 권한은 내릴 수 없습니다");
  }
  if (auto ok = ensure_admin_remains(platform, id, role == Role::User); !ok) return ok;
  auto changed = set_user_role_row(platform.conn, id, role, time::now_text());
  if (!changed) return std::unexpected(changed.error());
  if (*changed == 0) return fail(ErrorKind::NotFound, kUserNotFoundMessage);
  // The entry also carries the name of the new role, as the action text is the same for every
  // role.
  insert_audit(platform, "SET_ROLE", "user", std::to_string(id), std::string(role_name(role)));
  return {};
}

Status users_unlock(Platform& platform, std::int32_t id) {
  if (auto r = unlock_user(platform.conn, id); !r) return r;
  insert_audit(platform, "UNLOCK", "user", std::to_string(id));
  return {};
}

Status users_delete(Platform& platform, std::int32_t id) {
  if (is_caller(platform, id)) return fail(ErrorKind::Validation, "자기 자신은 삭제할 수 없습니다");
  // Deletion always removes the account, hence the constant true. The guard must run before the
  // delete, because it reads the role and enabled flag from the row.
  if (auto ok = ensure_admin_remains(platform, id, true); !ok) return ok;
  auto changed = delete_user_row(platform.conn, id);
  if (!changed) return std::unexpected(changed.error());
  if (*changed == 0) return fail(ErrorKind::NotFound, kUserNotFoundMessage);
  insert_audit(platform, "DELETE", "user", std::to_string(id));
  return {};
}

}  // namespace corvilex::accounts
