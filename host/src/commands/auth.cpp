// auth_*: signing in and out, the own password change, the first run and the
// support reset. None needs a sign-in up front; each body checks what it needs.
#include "corvilex/accounts/auth.hpp"
#include "corvilex/build_settings.hpp"
#include "dispatch/bodies.hpp"
#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// The hint goes through optional_json because it may be absent; the other six fields are written
// directly.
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

}  // namespace

// In each args list the order of the names is the order of the body's parameters. Neighbouring
// texts have the same type, so a swapped pair, such as the current and the new password, would
// still compile.
void register_auth_commands(CommandTable& table) {
  table.add("auth_login", Guard::None,
            args(text_arg("username"), text_arg("password"))
                .body([](Platform& p, const std::string& username, const std::string& password) {
                  return answer(accounts::login(p, username, password), &session_user_json);
                }));

  // The return type is spelled out because the lambda would otherwise deduce plain Json. There is
  // no value to report, so the answer is null.
  table.add("auth_logout", Guard::None, Body([](Platform& p) -> Result<Json> {
              accounts::logout(p);
              return Json(nullptr);
            }));

  // Calls idle_lock rather than logout, so the two ways of ending a session stay distinct in the
  // library; the page gets null either way.
  table.add("auth_lock", Guard::None, Body([](Platform& p) -> Result<Json> {
              accounts::idle_lock(p);
              return Json(nullptr);
            }));

  // Answers from the session kept in the platform and changes nothing.
  table.add("auth_me", Guard::None, Body([](Platform& p) -> Result<Json> { return session_json(p.session); }));

  // The sign-in check is the body's first step.
  table.add("auth_change_password", Guard::None,
            args(text_arg("current"), text_arg("new"), optional_text_arg("hint"))
                .body([](Platform& p, const std::string& current, const std::string& next,
                         const std::optional<std::string>& hint) {
                  return answer_done(accounts::change_password(p, current, next, hint));
                }));

  table.add("auth_recovery_info", Guard::None, Body([](Platform& p) {
              // The library takes the initial password as a parameter. The same build constant
              // goes to auth_setup_password below, and the two calls must stay in step.
              return answer(accounts::recovery_info(p, build::kInitialAdminPassword), &recovery_info_json);
            }));

  table.add("auth_setup_password", Guard::None,
            args(text_arg("new"), optional_text_arg("hint"))
                .body([](Platform& p, const std::string& next, const std::optional<std::string>& hint) {
                  // Answers the same user record as auth_login, so the page can handle both
                  // replies alike.
                  return answer(accounts::setup_password(p, build::kInitialAdminPassword, next, hint),
                                &session_user_json);
                }));

  // The reset code is the proof; no sign-in.
  table.add("auth_reset_with_code", Guard::None,
            args(text_arg("code"), text_arg("new"), optional_text_arg("hint"))
                .body([](Platform& p, const std::string& code, const std::string& next,
                         const std::optional<std::string>& hint) {
                  // The label from the build settings comes before the typed code; both are texts,
                  // so the order matters.
                  return answer(accounts::reset_with_code(p, build::kResetCodeLabel, code, next, hint),
                                &session_user_json);
                }));
}

}  // namespace corvilex::host::commands
