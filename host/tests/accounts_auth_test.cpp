// Sign-in with lock-out, sign-out, the own password change, the first run and
// the must-change-password rule, through the dispatcher on a real database.
#include <gtest/gtest.h>

#include "accounts_test_support.hpp"

using namespace corvilex;
using namespace std::chrono_literals;
using corvilex::host::dispatch::Json;

namespace {

// Expected both for an unknown name and for a wrong password, so the reply does not tell which of
// the two was wrong.
constexpr char kBad[] = "아이디 또는 비밀번호가 올바르지 않습니다";
// Expected when the hint contains the new password in any mix of upper and lower case.
constexpr char kHintContains[] =
    "힌트에 비밀번호 자체가 들어 있습니다. 힌트는 누구나 볼 수 있으니 떠올릴 실마리만 적어 주세요";
// Expected once the first run is over, whether it ended by a set-up or by a sign-in with the
// initial password.
constexpr char kAlreadySetUp[] =
    "이미 비밀번호가 설정돼 있습니다. 로그인하거나 '비밀번호를 잊으셨나요?' 를 이용하세요";

// GoogleTest builds a new fixture for each test, so accounts, settings and audit rows do not carry
// over. The expected times rely on the fixture's clock starting at 10:00:00 and being moved by
// advance().
class Auth : public test::AccountsFixture {};

// Repeats the whole UTF-8 string, not a single byte: 16 copies of a two-syllable Korean word are
// 32 characters but 96 bytes. The length tests depend on that difference.
std::string repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Walks the first run in order: the seeded account, a repeated seeding, refused set-ups, the one
// that succeeds, and the refusal of a second. Later steps rely on the refusals having left the
// first run open.
TEST_F(Auth, FirstRunSeedsTheAdministratorAndSetsItUpOnce) {
  const auto admin = user("admin");
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->display_name, "관리자");
  EXPECT_EQ(admin->role, Role::Admin);
  EXPECT_TRUE(admin->must_change_pw);
  EXPECT_TRUE(admin->enabled);
  EXPECT_EQ(admin->password_hash.size(), 97u);
  const auto rows = audit();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, "SEED_ADMIN");
  // The seeding row has neither an actor nor a target, unlike the set-up row checked further down.
  EXPECT_EQ(rows[0].username, std::nullopt);
  EXPECT_EQ(rows[0].target_id, std::nullopt);

  const std::string id = install_id();
  ASSERT_EQ(id.size(), 8u);
  EXPECT_EQ(id.find_first_not_of(accounts::kInstallIdAlphabet), std::string::npos);

  // Seeding again (a second start) adds nothing.
  with_platform([](Platform& p) {
    ASSERT_TRUE(accounts::seed_default_admin(p, build::kInitialAdminPassword));
    ASSERT_TRUE(accounts::ensure_install_id(p));
  });
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_user"), 1);
  EXPECT_EQ(audit_count(), 1);
  EXPECT_EQ(install_id(), id);

  const Json info = ok_json("auth_recovery_info");
  const Json expected = {{"firstRun", true},  {"hint", nullptr},           {"installId", id},
                         {"today", "2026-09-25"}, {"supportCodeAvailable", true}, {"multiUser", false},
                         {"earlierDataMissing", false}};
  EXPECT_EQ(info.dump(), expected.dump());

  // Refusals store nothing.
  EXPECT_EQ(error("auth_setup_password", args({{"new", "12345"}})),
            err("Validation", "비밀번호는 6자 이상이어야 합니다"));
  // The limit counts characters, not bytes: 61 syllables are one too many, while the 60 used below
  // take 180 bytes and are accepted.
  EXPECT_EQ(error("auth_setup_password", args({{"new", "goodpass1"}, {"hint", repeat("가", 61)}})),
            err("Validation", "힌트는 60자 이내"));
  EXPECT_EQ(error("auth_setup_password", args({{"new", "goodpass1"}, {"hint", "it is GOODPASS1"}})),
            err("Validation", kHintContains));
  // The seeding row is still the only one, so refused set-ups are not audited either.
  EXPECT_EQ(audit_count(), 1);
  EXPECT_TRUE(ok_json("auth_recovery_info")["firstRun"].get<bool>());

  const std::string hint60 = repeat("힌", 60);
  // The hint is trimmed before it is measured: two spaces, 60 syllables and a newline make 63
  // characters, yet it passes and is stored as the 60.
  const Json session = ok_json("auth_setup_password", args({{"new", "goodpass1"}, {"hint", "  " + hint60 + "\n"}}));
  const Json expected_session = {{"id", 1}, {"username", "admin"}, {"displayName", "관리자"}, {"role", "ADMIN"},
                                 {"mustChangePw", false}};
  // Comparing the dumped text is stricter than comparing values, since JSON numbers such as 1 and
  // 1.0 are equal as values but differ as text.
  EXPECT_EQ(session.dump(), expected_session.dump());
  // The set-up also signs the administrator in: the session is there without any auth_login call.
  EXPECT_EQ(ok_json("auth_me"), expected_session);
  EXPECT_EQ(setting(setting_keys::kPasswordHint), hint60);
  EXPECT_EQ(user("admin")->last_login_at, "2026-09-25 10:00:00");
  EXPECT_FALSE(user("admin")->must_change_pw);
  const AuditEntry row = last_audit();
  EXPECT_EQ(row.action, "SETUP_PASSWORD");
  EXPECT_EQ(row.username, "admin");
  EXPECT_EQ(row.target_id, "1");

  // The new password is acceptable in itself, so the refusal comes from the finished first run.
  EXPECT_EQ(error("auth_setup_password", args({{"new", "otherpass1"}})), err("Forbidden", kAlreadySetUp));
  EXPECT_FALSE(ok_json("auth_recovery_info")["firstRun"].get<bool>());
  EXPECT_EQ(ok_json("auth_recovery_info")["hint"], hint60);
}

TEST_F(Auth, FirstRunEndsWhenAdminSignsInWithTheFirstPassword) {
  // A stored hint from before is removed by a set-up without one.
  with_platform([](Platform& p) { ASSERT_TRUE(set_setting(p.conn, setting_keys::kPasswordHint, "")); });
  EXPECT_EQ(ok_json("auth_recovery_info")["hint"], nullptr);  // an empty stored hint counts as none

  const Json s = ok_json("auth_login", args({{"username", "admin"}, {"password", build::kInitialAdminPassword}}));
  // Signing in with the initial password still demands a change, but it already closes the set-up
  // path.
  EXPECT_EQ(s["mustChangePw"], true);
  ok("auth_logout");
  // With the session gone, this refusal cannot come from the must-change rule that binds signed-in
  // users.
  EXPECT_EQ(error("auth_setup_password", args({{"new", "goodpass1"}})), err("Forbidden", kAlreadySetUp));
}

// In a set-up a null hint means no hint and deletes the stored one. In auth_change_password null
// leaves the stored hint alone, so the two must not share that handling.
TEST_F(Auth, SetupWithoutHintRemovesTheStoredOne) {
  with_platform([](Platform& p) { ASSERT_TRUE(set_setting(p.conn, setting_keys::kPasswordHint, "old hint")); });
  ok("auth_setup_password", args({{"new", "goodpass1"}, {"hint", nullptr}}));
  EXPECT_EQ(setting(setting_keys::kPasswordHint), std::nullopt);
}

TEST_F(Auth, RecoveryInfoWithoutTheDefaultAdministrator) {
  set_up_admin();
  const std::int32_t other = create_user("boss", "goodpass1", "ADMIN");
  EXPECT_TRUE(ok_json("auth_recovery_info")["multiUser"].get<bool>());
  // sign_in opens a session without a password. A real login of a newly created account would fall
  // under the must-change rule and could not go on to delete users.
  sign_in(Role::Admin, "boss", other);
  ok("users_delete", args({{"id", 1}}));
  // Both commands look for the default account itself; another administrator does not stand in for
  // it.
  EXPECT_EQ(error("auth_recovery_info"), err("NotFound", "기본 계정이 없습니다"));
  EXPECT_EQ(error("auth_setup_password", args({{"new", "goodpass1"}})), err("NotFound", "기본 계정이 없습니다"));
}

TEST_F(Auth, SignInTrimsTheNameAndAuditsEveryOutcome) {
  set_up_admin("adminpass1");
  ok("auth_logout");
  EXPECT_EQ(last_audit().action, "LOGOUT");
  EXPECT_EQ(last_audit().username, "admin");
  EXPECT_EQ(ok("auth_me"), "null");

  // Unknown names: the row keeps the name as typed and has no actor.
  EXPECT_EQ(error("auth_login", args({{"username", " Admin "}, {"password", "adminpass1"}})),
            err("Unauthorized", kBad));
  AuditEntry row = last_audit();
  EXPECT_EQ(row.action, "LOGIN_FAIL");
  EXPECT_EQ(row.target_id, " Admin ");
  EXPECT_EQ(row.detail, "unknown user");
  EXPECT_EQ(row.username, std::nullopt);

  // The trim covers Unicode white space too: here an ideographic space in front, and a space and a
  // tab behind.
  const Json s = ok_json("auth_login", args({{"username", "\u3000admin \t"}, {"password", "adminpass1"}}));
  EXPECT_EQ(s["username"], "admin");
  row = last_audit();
  EXPECT_EQ(row.action, "LOGIN");
  EXPECT_EQ(row.username, "admin");
  EXPECT_EQ(row.target_id, "1");

  // Sign-out and idle lock write their row only with a session.
  ok("auth_lock");
  EXPECT_EQ(last_audit().action, "IDLE_LOCK");
  const std::int64_t before = audit_count();
  // The session ended with the first lock, so this call and the sign-out after it succeed as
  // no-ops and add no row.
  EXPECT_EQ(ok("auth_lock"), "null");
  EXPECT_EQ(ok("auth_logout"), "null");
  EXPECT_EQ(audit_count(), before);
}

TEST_F(Auth, FiveFailuresLockForTenMinutes) {
  set_up_admin();
  const std::int32_t id = create_user("teacher", "goodpass1");
  ok("auth_logout");
  const std::string wrong = args({{"username", "teacher"}, {"password", "wrongpass"}});
  const std::string right = args({{"username", "teacher"}, {"password", "goodpass1"}});

  // The first four failures give the general text and no detail in the audit row; only the fifth,
  // which sets the lock, reports it in both.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(error("auth_login", wrong), err("Unauthorized", kBad)) << i;
    EXPECT_EQ(last_audit().detail, std::nullopt);
  }
  EXPECT_EQ(error("auth_login", wrong), err("Forbidden", "로그인 5회 실패로 10분간 잠겼습니다"));
  EXPECT_EQ(user("teacher")->locked_until, "2026-09-25 10:10:00");
  EXPECT_EQ(user("teacher")->failed_count, 5);
  AuditEntry row = last_audit();
  EXPECT_EQ(row.action, "LOGIN_FAIL");
  EXPECT_EQ(row.target_id, std::to_string(id));
  EXPECT_EQ(row.detail, "locked until 2026-09-25 10:10:00");

  // While locked even the right password is refused, with the minutes left, unaudited.
  const std::int64_t before = audit_count();
  struct Step {
    std::chrono::seconds advance;
    const char* minutes;
  };
  // The advances add up to 0, 1, 540, 580 and 599 seconds, leaving 600, 599, 60, 20 and 1 of the
  // lock. Minutes are rounded down but never below one: 599 seconds show as 9, and 20 seconds as 1
  // rather than 0.
  for (const Step& step : {Step{0s, "10"}, Step{1s, "9"}, Step{539s, "1"}, Step{40s, "1"}, Step{19s, "1"}}) {
    advance(step.advance);
    EXPECT_EQ(error("auth_login", right),
              err("Forbidden", std::string("로그인 5회 실패로 잠겼습니다. ") + step.minutes + "분 후 다시 시도하세요"));
  }
  EXPECT_EQ(audit_count(), before);
  // Attempts during the lock do not raise the count, so retrying cannot lengthen the lock.
  EXPECT_EQ(user("teacher")->failed_count, 5);

  // The lock has run out, but the count has not: one more failure locks again at once.
  advance(1s);  // exactly the lock's end
  // 599 + 1 = 600 seconds have passed, and the end time itself is already unlocked: the password
  // is checked again, the count goes from 5 to 6 and a new lock runs until 10:20:00.
  EXPECT_EQ(error("auth_login", wrong), err("Forbidden", "로그인 5회 실패로 10분간 잠겼습니다"));
  EXPECT_EQ(user("teacher")->failed_count, 6);
  EXPECT_EQ(user("teacher")->locked_until, "2026-09-25 10:20:00");

  advance(600s);
  const Json s = ok_json("auth_login", right);
  EXPECT_EQ(s["username"], "teacher");
  // Only a successful sign-in clears the count and the lock time; the lock's expiry alone left the
  // count standing.
  EXPECT_EQ(user("teacher")->failed_count, 0);
  EXPECT_EQ(user("teacher")->locked_until, std::nullopt);
  EXPECT_EQ(user("teacher")->last_login_at, "2026-09-25 10:20:00");
}

TEST_F(Auth, AnUnknownNameIsStoredCutToTheLengthOfAUserName) {
  set_up_admin();
  ok("auth_logout");
  struct Case {
    std::string sent;
    std::string stored;
  };
  // 30 syllables and two letters are exactly 32 characters but 92 bytes, so a cut made by bytes
  // would fail the first case.
  const std::string thirty_two = repeat("가", 30) + "ab";
  // 32 characters are stored whole, while 33 become the first 32 and an ellipsis. The two huge
  // names show that the size sent does not reach the audit table.
  const Case cases[] = {
      {thirty_two, thirty_two},
      {thirty_two + "c", thirty_two + "…"},
      {repeat("x", 100'000), repeat("x", 32) + "…"},
      {repeat("비밀", 40'000), repeat("비밀", 16) + "…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error("auth_login", args({{"username", c.sent}, {"password", "whatever1"}})), err("Unauthorized", kBad));
    const AuditEntry row = last_audit();
    EXPECT_EQ(row.action, "LOGIN_FAIL");
    EXPECT_EQ(row.target_id, c.stored);
    EXPECT_EQ(row.detail, "unknown user");
  }
  // SQLite's length() counts characters for text, so the cast to BLOB is needed to measure bytes.
  // The longest stored value here is 32 syllables and the ellipsis, 96 + 3 = 99 bytes.
  EXPECT_LT(query_int("SELECT MAX(length(CAST(target_id AS BLOB))) FROM audit_log"), 120);
}

TEST_F(Auth, WrongCurrentPasswordsCountLikeSignInFailures) {
  set_up_admin();
  const std::int32_t id = create_user("teacher", "goodpass1");
  ok("auth_logout");
  login("teacher", "goodpass1");
  const std::string wrong = args({{"current", "wrongpass"}, {"new", "goodpass2"}});
  // Unlike a failed sign-in, these failures have an actor, because a session is open. They raise
  // the same failed_count that auth_login uses.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(error("auth_change_password", wrong), err("Validation", "현재 비밀번호가 올바르지 않습니다")) << i;
    const AuditEntry row = last_audit();
    EXPECT_EQ(row.action, "CHANGE_PASSWORD_FAIL");
    EXPECT_EQ(row.target_id, std::to_string(id));
    EXPECT_EQ(row.username, "teacher");
    EXPECT_EQ(row.detail, std::nullopt);
    EXPECT_EQ(user("teacher")->failed_count, i);
  }
  // The fifth locks the account for ten minutes and ends the session.
  EXPECT_EQ(error("auth_change_password", wrong), err("Forbidden", "로그인 5회 실패로 10분간 잠겼습니다"));
  EXPECT_EQ(last_audit().action, "CHANGE_PASSWORD_FAIL");
  EXPECT_EQ(last_audit().username, "teacher");
  EXPECT_EQ(last_audit().detail, "locked until 2026-09-25 10:10:00");
  EXPECT_EQ(user("teacher")->locked_until, "2026-09-25 10:10:00");
  EXPECT_EQ(ok("auth_me"), "null");
  // The session is already closed, so the answer is the missing sign-in and not the lock, even
  // with the right current password.
  EXPECT_EQ(error("auth_change_password", args({{"current", "goodpass1"}, {"new", "goodpass2"}})),
            err("Unauthorized", "로그인이 필요합니다"));
  // The lock set through the password change also blocks auth_login, with the full ten minutes
  // left as the clock has not moved.
  EXPECT_EQ(error("auth_login", args({{"username", "teacher"}, {"password", "goodpass1"}})),
            err("Forbidden", "로그인 5회 실패로 잠겼습니다. 10분 후 다시 시도하세요"));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log WHERE action = 'CHANGE_PASSWORD_FAIL'"), 5);

  // A session that meets a lock set meanwhile ends too, without checking the password.
  advance(600s);
  login("teacher", "goodpass1");
  // Writes the lock straight into the table at 10:10:00, behind the open session's back. The call
  // below sends the right password, so only the lock can refuse it; 300 seconds left read as 5
  // minutes.
  exec("UPDATE app_user SET locked_until = '2026-09-25 10:15:00' WHERE id = " + std::to_string(id));
  EXPECT_EQ(error("auth_change_password", args({{"current", "goodpass1"}, {"new", "goodpass2"}})),
            err("Forbidden", "로그인 5회 실패로 잠겼습니다. 5분 후 다시 시도하세요"));
  EXPECT_EQ(ok("auth_me"), "null");
  // Still the five rows from before: meeting an existing lock is not recorded as a failed change.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log WHERE action = 'CHANGE_PASSWORD_FAIL'"), 5);
  advance(300s);
  login("teacher", "goodpass1");
  ok("auth_change_password", args({{"current", "goodpass1"}, {"new", "goodpass2"}}));
  EXPECT_EQ(user("teacher")->failed_count, 0);
}

TEST_F(Auth, DisabledAccountsAreRefusedWithoutAudit) {
  set_up_admin();
  const std::int32_t id = create_user("teacher", "goodpass1");
  ok("users_set_enabled", args({{"id", id}, {"enabled", false}}));
  // The account is now both disabled and locked for five more minutes. The expected text is the
  // one for disabled accounts, which fixes the order of the two checks.
  exec("UPDATE app_user SET locked_until = '2026-09-25 10:05:00' WHERE id = " + std::to_string(id));
  const std::int64_t before = audit_count();
  EXPECT_EQ(error("auth_login", args({{"username", "teacher"}, {"password", "goodpass1"}})),
            err("Forbidden", "비활성화된 계정입니다"));
  EXPECT_EQ(audit_count(), before);
  // A failed sign-in leaves the current session alone.
  EXPECT_EQ(ok_json("auth_me")["username"], "admin");
}

TEST_F(Auth, ChangePasswordRules) {
  EXPECT_EQ(error("auth_change_password", args({{"current", "x"}, {"new", "goodpass2"}})),
            err("Unauthorized", "로그인이 필요합니다"));
  set_up_admin("goodpass1");
  with_platform([](Platform& p) { ASSERT_TRUE(set_setting(p.conn, setting_keys::kPasswordHint, "kept")); });

  EXPECT_EQ(error("auth_change_password", args({{"current", "nope-nope"}, {"new", "goodpass2"}})),
            err("Validation", "현재 비밀번호가 올바르지 않습니다"));
  // The current password is right here, so the call gets past that check and fails on the new one
  // being the same.
  EXPECT_EQ(error("auth_change_password", args({{"current", "goodpass1"}, {"new", "goodpass1"}})),
            err("Validation", "새 비밀번호가 현재와 같습니다"));
  // Seven digits satisfy the minimum of six characters, so this reaches the check for common
  // passwords.
  EXPECT_EQ(error("auth_change_password", args({{"current", "goodpass1"}, {"new", "1234567"}})),
            err("Validation", "너무 흔한 비밀번호입니다. 다른 것으로 정해 주세요"));
  EXPECT_EQ(error("auth_change_password", args({{"current", "goodpass1"}, {"new", "goodpass2"}, {"hint", "GoodPass2!"}})),
            err("Validation", kHintContains));

  // hint absent or null: the stored hint stays.
  ok("auth_change_password", args({{"current", "goodpass1"}, {"new", "goodpass2"}}));
  // Each successful change makes its new password the current one of the next call, so these calls
  // cannot be reordered.
  ok("auth_change_password", args({{"current", "goodpass2"}, {"new", "goodpass3"}, {"hint", nullptr}}));
  EXPECT_EQ(setting(setting_keys::kPasswordHint), "kept");
  EXPECT_EQ(last_audit().action, "CHANGE_PASSWORD");
  EXPECT_EQ(last_audit().target_id, "1");
  // admin with a blank hint deletes it.
  ok("auth_change_password", args({{"current", "goodpass3"}, {"new", "goodpass4"}, {"hint", "   "}}));
  // A hint of spaces is empty after trimming and removes the setting, while null in the call
  // before kept it.
  EXPECT_EQ(setting(setting_keys::kPasswordHint), std::nullopt);
  ok("auth_change_password", args({{"current", "goodpass4"}, {"new", "goodpass5"}, {"hint", " new hint "}}));
  EXPECT_EQ(setting(setting_keys::kPasswordHint), "new hint");

  // Another account's hint is checked, then dropped.
  create_user("teacher", "teachpass1");
  ok("auth_logout");
  login("teacher", "teachpass1");
  EXPECT_EQ(ok_json("auth_me")["mustChangePw"], true);
  // The hint is checked for an ordinary user as well, although it would not be stored.
  EXPECT_EQ(error("auth_change_password",
                  args({{"current", "teachpass1"}, {"new", "teachpass2"}, {"hint", "teachPASS2"}})),
            err("Validation", kHintContains));
  ok("auth_change_password", args({{"current", "teachpass1"}, {"new", "teachpass2"}, {"hint", "teacher hint"}}));
  // There is one stored hint and it belongs to the administrator; another user's change must not
  // overwrite it.
  EXPECT_EQ(setting(setting_keys::kPasswordHint), "new hint");
  // The open session is updated along with the account row, so the user is released without
  // signing in again.
  EXPECT_EQ(ok_json("auth_me")["mustChangePw"], false);
  EXPECT_FALSE(user("teacher")->must_change_pw);

  // The account went away under the session.
  sign_in(Role::User, "ghost", 999);
  // No account has the id 999, so the lookup fails before the current password could matter.
  EXPECT_EQ(error("auth_change_password", args({{"current", "a"}, {"new", "goodpass9"}})),
            err("NotFound", "사용자 없음"));
}

TEST_F(Auth, PasswordChangeIsOneTransaction) {
  set_up_admin("goodpass1");
  // Make the hint write fail: the new password must not stay behind.
  exec("CREATE TRIGGER refuse_hint BEFORE INSERT ON app_setting WHEN NEW.key = 'security.password_hint' "
       "BEGIN SELECT RAISE(ABORT, 'hint refused'); END");
  // Counted after the set-up, so that any row left by the failed change would show.
  const std::int64_t before = audit_count();
  const Json e = error("auth_change_password", args({{"current", "goodpass1"}, {"new", "goodpass2"}, {"hint", "h"}}));
  EXPECT_EQ(e["code"], "Db");
  EXPECT_EQ(audit_count(), before);
  ok("auth_logout");
  // The old password working and the new one being refused together prove that the password update
  // was rolled back with the hint.
  login("admin", "goodpass1");
  EXPECT_EQ(error("auth_login", args({{"username", "admin"}, {"password", "goodpass2"}}))["code"], "Unauthorized");
}

TEST_F(Auth, MustChangePasswordSessionsMayOnlyChangeIt) {
  login("admin", build::kInitialAdminPassword);
  const Json refusal = err("Forbidden", "비밀번호를 먼저 변경해야 합니다. 비밀번호를 바꾼 뒤 다시 시도하세요");
  // One body carries the fields of all these commands, so the loop can share it. auth_login is
  // refused too: changing to another account takes a sign-out first.
  for (const char* command : {"users_list", "audit_list", "kv_list", "settings_update", "users_unlock", "auth_login"}) {
    const auto r = call(command, R"({"limit":10,"prefix":"ui.","patch":{},"id":1,"username":"a","password":"b"})");
    EXPECT_FALSE(r.ok) << command;
    EXPECT_EQ(Json::parse(r.json), refusal) << command;
  }
  // These stay open because the page needs them to show its state while the password change is
  // pending.
  for (const char* command : {"auth_me", "auth_recovery_info", "system_info", "db_status", "settings_get"}) {
    EXPECT_TRUE(call(command).ok) << command;
  }
  ok("auth_change_password", args({{"current", build::kInitialAdminPassword}, {"new", "goodpass1"}}));
  // The same session may use the restricted commands at once, with no new sign-in.
  ok("users_list");
  ok("audit_list", R"({"limit":10})");

  // Signing out also ends the restriction's reach.
  create_user("teacher", "goodpass1");
  ok("auth_logout");
  login("teacher", "goodpass1");
  // The same command is sent before and after the lock: with a session the must-change rule
  // answers, without one the missing sign-in does.
  EXPECT_EQ(error("kv_list", R"({"prefix":"ui."})"), refusal);
  ok("auth_lock");
  EXPECT_EQ(error("kv_list", R"({"prefix":"ui."})"), err("Unauthorized", "로그인이 필요합니다"));
}

TEST_F(Auth, InstallationIdIsKeptWhenItHasEightBytes) {
  struct Case {
    const char* stored;
    bool kept;
  };
  // Values of 3 and 9 bytes must come out as an id of eight characters from the alphabet, while
  // the eight-byte value stays exactly as stored.
  for (const Case& c : {Case{"ABC", false}, Case{"abcdefg!", true}, Case{"ABCDEFGHJ", false}, Case{"", false}}) {
    with_platform([&](Platform& p) {
      ASSERT_TRUE(set_setting(p.conn, setting_keys::kInstallId, c.stored));
      ASSERT_TRUE(accounts::ensure_install_id(p));
    });
    const std::string id = install_id();
    if (c.kept) {
      EXPECT_EQ(id, c.stored);
    } else {
      EXPECT_EQ(id.size(), 8u) << c.stored;
      EXPECT_EQ(id.find_first_not_of(accounts::kInstallIdAlphabet), std::string::npos) << id;
    }
  }
}
