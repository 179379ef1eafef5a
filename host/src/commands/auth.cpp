// auth_*: signing in and out, the own password change, the first run and the
// support reset. None needs a sign-in up front; each body checks what it needs.
#include "corvilex/accounts/auth.hpp"
#include "corvilex/build_settings.hpp"
#include "dispatch/records.hpp"
#include "dispatch/table.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

Json recovery_info_json(const accounts::RecoveryInfo& info) {
  Json o = Json::object();
  o["firstRun"] = info.first_run;
  o["hint"] = optional_json(info.hint);
  o["installId"] = info.install_id;
  o["today"] = info.today;
  o["supportCodeAvailable"] = info.support_code_available;
  o["multiUser"] = info.multi_user;
  o["earlierDataMissing"] = info.earlier_data_missing;
  return o;
}

Result<Json> session_answer(Result<SessionUser> user) {
  if (!user) return std::unexpected(std::move(user.error()));
  return session_user_json(*user);
}

}  // namespace

void register_auth_commands(CommandTable& table) {
  table.add("auth_login", Guard::None, [](const Call& call) -> Arg<Body> {
    auto username = call.arg_text("username");
    if (!username) return std::unexpected(username.error());
    auto password = call.arg_text("password");
    if (!password) return std::unexpected(password.error());
    return Body([username = std::move(*username), password = std::move(*password)](Platform& p) {
      return session_answer(accounts::login(p, username, password));
    });
  });

  table.add("auth_logout", Guard::None, Body([](Platform& p) -> Result<Json> {
              accounts::logout(p);
              return Json(nullptr);
            }));

  table.add("auth_lock", Guard::None, Body([](Platform& p) -> Result<Json> {
              accounts::idle_lock(p);
              return Json(nullptr);
            }));

  table.add("auth_me", Guard::None, Body([](Platform& p) -> Result<Json> { return session_json(p.session); }));

  // The sign-in check is the body's first step.
  table.add("auth_change_password", Guard::None, [](const Call& call) -> Arg<Body> {
    auto current = call.arg_text("current");
    if (!current) return std::unexpected(current.error());
    auto next = call.arg_text("new");
    if (!next) return std::unexpected(next.error());
    auto hint = call.arg_optional_text("hint");
    if (!hint) return std::unexpected(hint.error());
    return Body([current = std::move(*current), next = std::move(*next), hint = std::move(*hint)](
                    Platform& p) -> Result<Json> {
      if (auto r = accounts::change_password(p, current, next, hint); !r) return std::unexpected(r.error());
      return Json(nullptr);
    });
  });

  table.add("auth_recovery_info", Guard::None, Body([](Platform& p) -> Result<Json> {
              auto info = accounts::recovery_info(p, build::kInitialAdminPassword);
              if (!info) return std::unexpected(info.error());
              return recovery_info_json(*info);
            }));

  table.add("auth_setup_password", Guard::None, [](const Call& call) -> Arg<Body> {
    auto next = call.arg_text("new");
    if (!next) return std::unexpected(next.error());
    auto hint = call.arg_optional_text("hint");
    if (!hint) return std::unexpected(hint.error());
    return Body([next = std::move(*next), hint = std::move(*hint)](Platform& p) {
      return session_answer(accounts::setup_password(p, build::kInitialAdminPassword, next, hint));
    });
  });

  // The reset code is the proof; no sign-in.
  table.add("auth_reset_with_code", Guard::None, [](const Call& call) -> Arg<Body> {
    auto code = call.arg_text("code");
    if (!code) return std::unexpected(code.error());
    auto next = call.arg_text("new");
    if (!next) return std::unexpected(next.error());
    auto hint = call.arg_optional_text("hint");
    if (!hint) return std::unexpected(hint.error());
    return Body([code = std::move(*code), next = std::move(*next), hint = std::move(*hint)](Platform& p) {
      return session_answer(accounts::reset_with_code(p, build::kResetCodeLabel, code, next, hint));
    });
  });
}

}  // namespace corvilex::host::commands
