// users_*: the administrators' account commands.
#include <array>

#include "corvilex/accounts/user_admin.hpp"
#include "commands/list_records.hpp"
#include "dispatch/bodies.hpp"
#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// Exactly "ADMIN" or "USER".
Read<Role> read_role(const Json& value) {
  // Two refusals are kept apart: 5 gives "invalid type: integer `5`, expected `ADMIN` or `USER`",
  // while the string "root" gives "unknown variant `root`".
  if (!value.is_string()) return std::unexpected(invalid_type(value, "`ADMIN` or `USER`"));
  auto role = parse_role(value.get_ref<const std::string&>());
  if (!role) {
    return std::unexpected("unknown variant `" + value.get<std::string>() + "`, expected `ADMIN` or `USER`");
  }
  return *role;
}

// The order is that of the array form, so in a four-element array the role comes last.
constexpr std::array<std::string_view, 4> kUserCreateFields{"username", "password", "displayName", "role"};

Read<accounts::UserCreate> read_user_create(const Json& value) {
  RecordReader r(value, kUserCreateFields, "struct UserCreate");
  accounts::UserCreate req;
  r.field("username", req.username);
  r.field("password", req.password);
  r.field("displayName", req.display_name);
  // The role passes through read_role, so an unknown name fails the whole record and the request
  // never reaches users_create.
  r.field("role", req.role, &read_role);
  return r.result(std::move(req));
}

}  // namespace

void register_users_commands(CommandTable& table) {
  // This list and users_unlock ask for Guard::Admin, the other five commands for
  // Guard::AdminWrite. The list is answered as text through write_user, whereas users_create
  // answers its one user through user_json.
  table.add_text("users_list", Guard::Admin, text_without_args([](Platform& p) {
                   return answer_list_text(accounts::users_list(p), &write_user);
                 }));

  table.add("users_create", Guard::AdminWrite,
            args(record_arg("req", &read_user_create)).body([](Platform& p, const accounts::UserCreate& req) {
              return answer_stored(accounts::users_create(p, req), &user_json);
            }));

  // The value arrives under the key newPassword, not password as in users_create.
  table.add("users_reset_password", Guard::AdminWrite,
            args(int_arg("id"), text_arg("newPassword")).body([](Platform& p, std::int32_t id, const std::string& password) {
              return answer_done(accounts::users_reset_password(p, id, password));
            }));

  table.add("users_set_enabled", Guard::AdminWrite,
            args(int_arg("id"), bool_arg("enabled")).body([](Platform& p, std::int32_t id, bool enabled) {
              return answer_done(accounts::users_set_enabled(p, id, enabled));
            }));

  table.add("users_set_role", Guard::AdminWrite,
            args(int_arg("id"), record_arg("role", &read_role)).body([](Platform& p, std::int32_t id, Role role) {
              // The role is already a Role here: read_role has turned the string into it, so the
              // body has no unknown names to handle.
              return answer_done(accounts::users_set_role(p, id, role));
            }));

  table.add("users_unlock", Guard::Admin,
            by_id([](Platform& p, std::int32_t id) { return answer_done(accounts::users_unlock(p, id)); }));

  table.add("users_delete", Guard::AdminWrite,
            by_id([](Platform& p, std::int32_t id) { return answer_done(accounts::users_delete(p, id)); }));
}

}  // namespace corvilex::host::commands
