// users_*: the administrators' account commands.
#include <array>

#include "corvilex/accounts/user_admin.hpp"
#include "dispatch/records.hpp"
#include "dispatch/table.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// {id, username, displayName, role, enabled, mustChangePw, lastLoginAt,
// failedCount, lockedUntil}: the account without its password hash.
Json user_json(const User& u) {
  Json o = Json::object();
  o["id"] = u.id;
  o["username"] = u.username;
  o["displayName"] = optional_json(u.display_name);
  o["role"] = std::string(role_name(u.role));
  o["enabled"] = u.enabled;
  o["mustChangePw"] = u.must_change_pw;
  o["lastLoginAt"] = optional_json(u.last_login_at);
  o["failedCount"] = u.failed_count;
  o["lockedUntil"] = optional_json(u.locked_until);
  return o;
}

// Exactly "ADMIN" or "USER".
Read<Role> read_role(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "`ADMIN` or `USER`"));
  auto role = parse_role(value.get_ref<const std::string&>());
  if (!role) {
    return std::unexpected("unknown variant `" + value.get<std::string>() + "`, expected `ADMIN` or `USER`");
  }
  return *role;
}

constexpr std::array<std::string_view, 4> kUserCreateFields{"username", "password", "displayName", "role"};

Read<accounts::UserCreate> read_user_create(const Json& value) {
  auto r = RecordReader::open(value, kUserCreateFields, "struct UserCreate");
  if (!r) return std::unexpected(r.error());
  accounts::UserCreate req;
  auto username = r->text("username");
  if (!username) return std::unexpected(username.error());
  req.username = std::move(*username);
  auto password = r->text("password");
  if (!password) return std::unexpected(password.error());
  req.password = std::move(*password);
  auto display = r->opt_text("displayName");
  if (!display) return std::unexpected(display.error());
  req.display_name = std::move(*display);
  auto role = r->required("role", &read_role);
  if (!role) return std::unexpected(role.error());
  req.role = *role;
  return req;
}

Result<Json> unit(Status status) {
  if (!status) return std::unexpected(std::move(status.error()));
  return Json(nullptr);
}

}  // namespace

void register_users_commands(CommandTable& table) {
  table.add("users_list", Guard::Admin, Body([](Platform& p) -> Result<Json> {
              auto users = accounts::users_list(p);
              if (!users) return std::unexpected(users.error());
              Json list = Json::array();
              for (const User& u : *users) list.push_back(user_json(u));
              return list;
            }));

  table.add("users_create", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto req = call.arg("req", &read_user_create);
    if (!req) return std::unexpected(req.error());
    return Body([req = std::move(*req)](Platform& p) -> Result<Json> {
      auto user = accounts::users_create(p, req);
      if (!user) return std::unexpected(user.error());
      return user_json(*user);
    });
  });

  table.add("users_reset_password", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    auto password = call.arg_text("newPassword");
    if (!password) return std::unexpected(password.error());
    return Body([id = *id, password = std::move(*password)](Platform& p) {
      return unit(accounts::users_reset_password(p, id, password));
    });
  });

  table.add("users_set_enabled", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    auto enabled = call.arg_bool("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    return Body([id = *id, enabled = *enabled](Platform& p) { return unit(accounts::users_set_enabled(p, id, enabled)); });
  });

  table.add("users_set_role", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    auto role = call.arg("role", &read_role);
    if (!role) return std::unexpected(role.error());
    return Body([id = *id, role = *role](Platform& p) { return unit(accounts::users_set_role(p, id, role)); });
  });

  table.add("users_unlock", Guard::Admin, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    return Body([id = *id](Platform& p) { return unit(accounts::users_unlock(p, id)); });
  });

  table.add("users_delete", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    return Body([id = *id](Platform& p) { return unit(accounts::users_delete(p, id)); });
  });
}

}  // namespace corvilex::host::commands
