// The signed-in user and the access guards every command applies.
//
// There is at most one session per process, held in memory only (no token).
// Guards are called by command bodies while they hold the platform lock; they
// change nothing and hand back the session user or the refusal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvilex/error.hpp"

namespace corvilex {

// Order matters: ADMIN first.
enum class Role : std::uint8_t { Admin, User };

// "ADMIN" or "USER".
std::string_view role_name(Role role);
// Exactly "ADMIN" or "USER"; anything else is no role.
std::optional<Role> parse_role(std::string_view text);

// A snapshot of the account taken at sign-in.
struct SessionUser {
  std::int32_t user_id = 0;
  std::string username;
  std::optional<std::string> display_name;
  Role role = Role::User;
  bool must_change_pw = false;

  bool operator==(const SessionUser&) const = default;
};

using Session = std::optional<SessionUser>;

inline constexpr std::string_view kLoginRequiredMessage = "로그인이 필요합니다";
inline constexpr std::string_view kAdminRequiredMessage = "관리자 권한이 필요합니다";

// Signed in: the session user; nobody: Unauthorized "로그인이 필요합니다".
Result<SessionUser> require_login(const Session& session);
// Signed in as ADMIN; USER: Forbidden "관리자 권한이 필요합니다".
Result<SessionUser> require_admin(const Session& session);
// For commands that change data: signed in (any role).
Result<SessionUser> require_write(const Session& session);
// For commands that delete data: signed in (any role).
Result<SessionUser> require_delete(const Session& session);

}  // namespace corvilex
