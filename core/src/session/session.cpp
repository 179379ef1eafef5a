/*
 * Maps roles to and from their stored names and guards commands by session, handing back the
 * signed-in user or an error.
 */
#include "corvilex/session.hpp"

namespace corvilex {

std::string_view role_name(Role role) { return role == Role::Admin ? "ADMIN" : "USER"; }

std::optional<Role> parse_role(std::string_view text) {
  // The match is exact; an unknown role gives nothing, so it never falls back to a role.
  if (text == "ADMIN") return Role::Admin;
  if (text == "USER") return Role::User;
  return std::nullopt;
}

Result<SessionUser> require_login(const Session& session) {
  if (!session) return fail(ErrorKind::Unauthorized, std::string(kLoginRequiredMessage));
  return *session;
}

Result<SessionUser> require_admin(const Session& session) {
  auto user = require_login(session);
  // A missing sign-in passes through as Unauthorized; Forbidden is kept for signed-in users who
  // are not administrators.
  if (user && user->role != Role::Admin) return fail(ErrorKind::Forbidden, std::string(kAdminRequiredMessage));
  return user;
}

// Write and delete ask for a sign-in only: every role may change the roster.
Result<SessionUser> require_write(const Session& session) { return require_login(session); }
Result<SessionUser> require_delete(const Session& session) { return require_login(session); }

}  // namespace corvilex
