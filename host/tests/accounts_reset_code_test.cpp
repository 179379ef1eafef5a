// auth_reset_with_code with codes signed in the test by its own key pair.
#include <gtest/gtest.h>

#include "accounts_test_support.hpp"

using namespace corvilex;
using namespace std::chrono;
using corvilex::host::dispatch::Json;

namespace {

// Drives the password reset by support code, from the signed text to what it leaves behind. The
// fixture signs a code for an installation id and a date, the command checks it against the public
// half of that key, and the tests read the account, settings and audit log back. The clock stands
// at 2026-09-25 10:00 after set-up, and the literal dates are chosen around that day. A used code
// is remembered by the message made from label, installation id and date, so each date works once.
constexpr char kUsed[] = "이미 사용한 해제 코드입니다. 고객센터에 새 코드를 요청하세요";

class ResetCode : public test::AccountsFixture {
 protected:
  std::string code_for(year_month_day issued) { return signer_.code(build::kResetCodeLabel, install_id(), issued); }
  std::string code_today() { return code_for(today()); }
  // A hint left out travels as JSON null, and a successful reset then removes the stored hint.
  std::string reset_args(const std::string& code, const std::string& password, const Json& hint = nullptr) {
    return args({{"code", code}, {"new", password}, {"hint", hint}});
  }
  std::string message_for(year_month_day issued) {
    return accounts::reset_code_message(build::kResetCodeLabel, install_id(), issued);
  }
};

// year_month_day keeps the numbers it is given without normalising them, so pass real dates; the
// impossible 30 February is tested as text instead.
year_month_day ymd(int y, unsigned m, unsigned d) { return year_month_day{year{y}, month{m}, day{d}}; }

}  // namespace

TEST_F(ResetCode, ValidCodeResetsUnlocksAndSignsInOnce) {
  set_up_admin("adminpass1");
  ok("auth_logout");
  // The lock runs until 10:10 and the clock says 10:00, so the account is still locked when the
  // code arrives.
  exec("UPDATE app_user SET failed_count = 5, locked_until = '2026-09-25 10:10:00', must_change_pw = 1 WHERE id = 1");
  with_platform([](Platform& p) { ASSERT_TRUE(set_setting(p.conn, setting_keys::kPasswordHint, "old hint")); });

  // Pasted with quotes, spaces and a line break.
  const std::string code = code_for(ymd(2026, 9, 22));
  // Prefix, date and dots take 14 characters, so cutting at 20 puts the line break six characters
  // into the signature.
  const std::string pasted = "\"" + code.substr(0, 20) + "\n " + code.substr(20) + " \"";
  const Json session = ok_json("auth_reset_with_code", reset_args(pasted, "newpass123"));
  const Json expected = {{"id", 1}, {"username", "admin"}, {"displayName", "관리자"}, {"role", "ADMIN"},
                         {"mustChangePw", false}};
  EXPECT_EQ(session.dump(), expected.dump());
  EXPECT_EQ(ok_json("auth_me"), expected);

  const auto admin = user("admin");
  EXPECT_EQ(admin->failed_count, 0);
  EXPECT_EQ(admin->locked_until, std::nullopt);
  EXPECT_FALSE(admin->must_change_pw);
  EXPECT_EQ(admin->last_login_at, "2026-09-25 10:00:00");
  EXPECT_EQ(setting(setting_keys::kPasswordHint), std::nullopt);  // reset without a hint removes it
  const std::string message = message_for(ymd(2026, 9, 22));
  EXPECT_EQ(message.size(), 32u);
  // The message is stored, not the code, so a second code signed for the same date is refused too.
  EXPECT_EQ(setting(setting_keys::kResetCodeUsed), message);
  const AuditEntry row = last_audit();
  EXPECT_EQ(row.action, "RESET_PASSWORD_SUPPORT");
  EXPECT_EQ(row.target_id, "1");
  EXPECT_EQ(row.detail, message);
  EXPECT_EQ(row.username, "admin");

  // Used once: the same code, and any code of that installation and date, is refused without a trace.
  ok("auth_logout");
  const std::int64_t before = audit_count();
  EXPECT_EQ(error("auth_reset_with_code", reset_args(code, "otherpass1")), err("Validation", kUsed));
  EXPECT_EQ(error("auth_reset_with_code", reset_args(code_for(ymd(2026, 9, 22)), "otherpass1")),
            err("Validation", kUsed));
  EXPECT_EQ(audit_count(), before);
  EXPECT_EQ(ok("auth_me"), "null");
  login("admin", "newpass123");

  // A new hint is checked and stored with the reset.
  ok("auth_logout");
  // 23 September lies inside the window of 22 to 26, so only the hint stops this reset. It is the
  // password in capitals, so the match ignores letter case. Neither this refusal nor the next uses
  // the date up.
  EXPECT_EQ(error("auth_reset_with_code", reset_args(code_for(ymd(2026, 9, 23)), "newpass456", "NEWPASS456")),
            err("Validation",
                "힌트에 비밀번호 자체가 들어 있습니다. 힌트는 누구나 볼 수 있으니 떠올릴 실마리만 적어 주세요"));
  EXPECT_EQ(error("auth_reset_with_code", reset_args(code_for(ymd(2026, 9, 23)), "short"))["message"],
            "비밀번호는 6자 이상이어야 합니다");
  ok("auth_reset_with_code", reset_args(code_for(ymd(2026, 9, 23)), "newpass456", " a clue "));
  EXPECT_EQ(setting(setting_keys::kPasswordHint), "a clue");
  // Used messages are joined by line breaks, oldest first.
  EXPECT_EQ(setting(setting_keys::kResetCodeUsed), message + "\n" + message_for(ymd(2026, 9, 23)));
}

TEST_F(ResetCode, RefusedCodesAreAuditedWithTheirMessage) {
  const std::string good = code_today();
  // "CVR1." is 5 characters, the date 8 and the second dot 1, so the signature starts at 14.
  const std::string sig = good.substr(14);
  struct Case {
    std::string code;
    std::string message;
  };
  // The dates sit one day outside each end of the window: 21 and 27 September against 22 to 26.
  // Further dots count as part of the signature, so "abc.def" is unreadable rather than a format
  // error, while an empty signature fails on its length. The last code is properly signed, but for
  // another installation id.
  const Case cases[] = {
      {"CVR1.20260925", "해제 코드 형식이 아닙니다 (CVR1.날짜.서명)"},
      {"XVR1.20260925." + sig, "해제 코드 형식이 아닙니다 (CVR1 로 시작)"},
      {"CVR1.20260230." + sig, "해제 코드의 날짜 부분이 잘못됐습니다"},
      {code_for(ymd(2026, 9, 21)),
       "해제 코드가 만료됐습니다 (발급 2026-09-21 · 발급일 포함 4일 안에 써야 합니다). 고객센터에 다시 요청하세요"},
      {code_for(ymd(2026, 9, 27)),
       "해제 코드가 만료됐습니다 (발급 2026-09-27 · 발급일 포함 4일 안에 써야 합니다). 고객센터에 다시 요청하세요"},
      {"CVR1.20260925.abc.def", "해제 코드의 서명 부분을 읽을 수 없습니다 (빠진 글자가 없는지 확인)"},
      {"CVR1.20260925.", "해제 코드 길이가 맞지 않습니다 (전체를 복사했는지 확인)"},
      {signer_.code(build::kResetCodeLabel, "ZZZZ2222", today()),
       "해제 코드가 이 PC 의 설치 ID 와 맞지 않습니다. 화면의 설치 ID 를 고객센터에 다시 알려 주세요"},
  };
  for (const Case& c : cases) {
    const std::int64_t before = audit_count();
    EXPECT_EQ(error("auth_reset_with_code", reset_args(c.code, "newpass123")), err("Validation", c.message))
        << c.code;
    // Asserted, because without a new row last_audit would answer the previous case's row.
    ASSERT_EQ(audit_count(), before + 1) << c.code;
    const AuditEntry row = last_audit();
    EXPECT_EQ(row.action, "RESET_CODE_FAIL");
    EXPECT_EQ(row.target, "user");
    EXPECT_EQ(row.target_id, std::nullopt);
    EXPECT_EQ(row.username, std::nullopt);
    EXPECT_EQ(row.detail, accounts::first_chars(c.message, 80));
    EXPECT_EQ(row.detail->find(sig.substr(0, 10)), std::string::npos);  // the code itself is never kept
  }
  // Nothing changed: still the first run, no code recorded.
  EXPECT_TRUE(ok_json("auth_recovery_info")["firstRun"].get<bool>());
  EXPECT_EQ(setting(setting_keys::kResetCodeUsed), std::nullopt);

  // The window is today - 3 .. today + 1, inclusive.
  for (unsigned d : {22u, 26u}) {
    // The second pass runs with the session that the first one opened.
    ok("auth_reset_with_code", reset_args(code_for(ymd(2026, 9, d)), "newpass123"));
  }
}

TEST_F(ResetCode, WithoutASupportKeyNothingIsChecked) {
  with_platform([](Platform& p) { p.support_key.reset(); });
  EXPECT_FALSE(ok_json("auth_recovery_info")["supportCodeAvailable"].get<bool>());
  const std::int64_t before = audit_count();
  // This text would fail the format check and be audited if a key were present; the unchanged
  // count shows that the key is looked for first.
  const Json e = error("auth_reset_with_code", reset_args("garbage", "newpass123"));
  EXPECT_EQ(e["code"], "Internal");
  EXPECT_EQ(audit_count(), before);
}

TEST_F(ResetCode, KeepsTheTwentyNewestCodes) {
  std::vector<std::string> messages;
  for (int i = 0; i < 21; ++i) {
    // Each round needs its own day, since a second code of one date counts as used. The date is
    // read before the clock moves, so code and message agree.
    const auto issued = today();
    ok("auth_reset_with_code", reset_args(code_for(issued), "newpass" + std::to_string(100 + i)));
    messages.push_back(message_for(issued));
    advance(days{1});
  }
  std::string expected;
  // Starts at 1 because the 21st message pushes out the first. That round runs on 2026-10-15 with
  // a window from 10-12, so the dropped code of 09-25 has expired anyway.
  for (std::size_t i = 1; i < messages.size(); ++i) expected += (i > 1 ? "\n" : "") + messages[i];
  EXPECT_EQ(setting(setting_keys::kResetCodeUsed), expected);
}

TEST_F(ResetCode, AFailedWriteLeavesThePasswordAndTheCodeUnused) {
  set_up_admin("adminpass1");
  ok("auth_logout");
  // The trigger fails only the write that marks the code as used, so the password change has to be
  // rolled back with it.
  exec("CREATE TRIGGER refuse_used BEFORE INSERT ON app_setting WHEN NEW.key = 'security.reset_code_used' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const std::string code = code_today();
  const Json e = error("auth_reset_with_code", reset_args(code, "newpass123"));
  EXPECT_EQ(e["code"], "Db");
  EXPECT_EQ(ok("auth_me"), "null");
  // The newest row is still the logout above: the failed attempt left neither a success nor a
  // refusal behind.
  EXPECT_EQ(last_audit().action, "LOGOUT");
  login("admin", "adminpass1");  // the old password still holds

  exec("DROP TRIGGER refuse_used");
  ok("auth_logout");
  // The same code still works, so the failed attempt did not spend it.
  ok("auth_reset_with_code", reset_args(code, "newpass123"));
}
