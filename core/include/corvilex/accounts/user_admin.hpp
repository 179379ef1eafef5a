// What administrators do with accounts: list, create, reset a password,
// enable or disable, change the role, unlock and delete, with the two
// protections (nobody removes their own access; the last enabled
// administrator stays). Callers hold the platform lock and have applied the
// command's guards; "the caller" is the session user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvilex/error.hpp"
#include "corvilex/stored.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/users.hpp"

namespace corvilex::accounts {

// The argument of users_create.
struct UserCreate {
  std::string username;
  std::string password;
  std::optional<std::string> display_name;
  Role role = Role::User;
};

inline constexpr char kUserNotFoundMessage[] = "사용자 없음";
inline constexpr char kLastAdminMessage[] = "마지막 관리자는 삭제·비활성화·강등할 수 없습니다";
inline constexpr char kUsernameRuleMessage[] = "아이디는 3~32자 영문·숫자·_ . - 만 사용할 수 있습니다";

// 3 to 32 characters of A-Z a-z 0-9 _ . -
bool username_follows_rule(std::string_view username);

// Validation kLastAdminMessage when `applies` and the target is the only
// enabled administrator; a missing target is allowed.
Status ensure_admin_remains(Platform& platform, std::int32_t target_id, bool applies);

Result<std::vector<User>> users_list(Platform& platform);
Result<Stored<User>> users_create(Platform& platform, const UserCreate& req);
Status users_reset_password(Platform& platform, std::int32_t id, std::string_view new_password);
Status users_set_enabled(Platform& platform, std::int32_t id, bool enabled);
Status users_set_role(Platform& platform, std::int32_t id, Role role);
Status users_unlock(Platform& platform, std::int32_t id);
Status users_delete(Platform& platform, std::int32_t id);

}  // namespace corvilex::accounts
