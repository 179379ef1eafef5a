// JSON writers shared by several areas' commands.
#pragma once

#include <optional>
#include <string>

#include "corvilex/session.hpp"
#include "dispatch/json.hpp"

namespace corvilex::host::dispatch {

// The text, or null.
inline Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// {id, username, displayName, role, mustChangePw}, in that order.
inline Json session_user_json(const SessionUser& user) {
  Json o = Json::object();
  o["id"] = user.user_id;
  o["username"] = user.username;
  o["displayName"] = optional_json(user.display_name);
  o["role"] = std::string(role_name(user.role));
  o["mustChangePw"] = user.must_change_pw;
  return o;
}

// The session user, or null when nobody is signed in.
inline Json session_json(const Session& session) { return session ? session_user_json(*session) : Json(nullptr); }

}  // namespace corvilex::host::dispatch
