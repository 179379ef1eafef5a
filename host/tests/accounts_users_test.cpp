// users_* through the dispatcher on a real encrypted database.
#include <gtest/gtest.h>

#include "accounts_test_support.hpp"

using namespace corvilex;
using corvilex::host::dispatch::Json;

namespace {

constexpr char kLastAdmin[] = "마지막 관리자는 삭제·비활성화·강등할 수 없습니다";
constexpr char kNameRule[] = "아이디는 3~32자 영문·숫자·_ . - 만 사용할 수 있습니다";

class Users : public test::AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    if (HasFatalFailure()) return;
    set_up_admin();
  }
};

}  // namespace

TEST_F(Users, CreateChecksNameAndPasswordAndAnswersTheRecord) {
  struct Case {
    std::string username;
    std::string password;
    std::string message;  // empty: created
  };
  const Case cases[] = {
      {"ab", "goodpass1", kNameRule},
      {std::string(33, 'a'), "goodpass1", kNameRule},
      {"김철수", "goodpass1", kNameRule},
      {"kim chul", "goodpass1", kNameRule},
      {"teacher ", "goodpass1", kNameRule},   // not trimmed
      {"bad/name", "goodpass1", kNameRule},
      {"teacher", "short", "비밀번호는 6자 이상이어야 합니다"},
      {"teacher", "abc def1", "비밀번호에 공백은 넣을 수 없습니다"},
      {"teacher", "zzzzzz", "같은 글자만 반복한 비밀번호는 쓸 수 없습니다"},
      {"teacher", "Qwerty", "너무 흔한 비밀번호입니다. 다른 것으로 정해 주세요"},
      {"admin", "goodpass1", "이미 있는 아이디입니다"},
      {"Admin", "goodpass1", ""},               // another name: letter case counts
      {"a.b-c_1", "goodpass1", ""},
      {std::string(32, 'x'), "goodpass1", ""},
  };
  for (const Case& c : cases) {
    const std::string a = args({{"req", {{"username", c.username}, {"password", c.password}, {"role", "USER"}}}});
    if (c.message.empty()) {
      ok("users_create", a);
    } else {
      EXPECT_EQ(error("users_create", a), err("Validation", c.message)) << c.username << " / " << c.password;
    }
  }
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_user"), 4);

  const std::int64_t before = audit_count();
  const Json created = ok_json(
      "users_create", args({{"req", {{"username", "teacher"}, {"password", "goodpass1"}, {"displayName", "담임"},
                                     {"role", "ADMIN"}, {"extra", 1}}}}));
  const Json expected = {{"id", created["id"]},      {"username", "teacher"},  {"displayName", "담임"},
                         {"role", "ADMIN"},          {"enabled", true},        {"mustChangePw", true},
                         {"lastLoginAt", nullptr},   {"failedCount", 0},       {"lockedUntil", nullptr}};
  EXPECT_EQ(created, expected);
  EXPECT_EQ(created.dump(), expected.dump());  // keys in their order
  EXPECT_EQ(audit_count(), before + 1);
  const AuditEntry row = last_audit();
  EXPECT_EQ(row.action, "CREATE");
  EXPECT_EQ(row.target, "user");
  EXPECT_EQ(row.target_id, std::to_string(created["id"].get<int>()));
  EXPECT_EQ(row.detail, "teacher");
  EXPECT_EQ(row.username, "admin");

  // Stored as an Argon2id PHC string of the fixed parameters.
  const auto stored = user("teacher");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->password_hash.size(), 97u);
  EXPECT_TRUE(stored->password_hash.starts_with("$argon2id$v=19$m=65536,t=3,p=1$"));
}

TEST_F(Users, BadRoleAndMissingFieldsAreArgumentRefusals) {
  auto r = call("users_create", args({{"req", {{"username", "teacher"}, {"password", "goodpass1"}, {"role", "admin"}}}}));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(Json::parse(r.json).is_string()) << r.json;
  EXPECT_NE(r.json.find("invalid args `req` for command `users_create`"), std::string::npos) << r.json;
  r = call("users_create", args({{"req", {{"username", "teacher"}, {"role", "USER"}}}}));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.json.find("password"), std::string::npos) << r.json;
  r = call("users_set_role", args({{"id", 1}, {"role", "User"}}));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.json.find("invalid args `role` for command `users_set_role`"), std::string::npos) << r.json;
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_user"), 1);
}

TEST_F(Users, ListIsOrderedAndNeverCarriesHashes) {
  create_user("zeta", "goodpass1");
  create_user("alpha", "goodpass1");
  const std::string text = ok("users_list");
  EXPECT_EQ(text.find("argon2"), std::string::npos);
  EXPECT_EQ(text.find("password"), std::string::npos);
  const Json list = Json::parse(text);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["username"], "admin");
  EXPECT_EQ(list[1]["username"], "zeta");
  EXPECT_EQ(list[2]["username"], "alpha");

  sign_in(Role::User, "zeta", list[1]["id"].get<int>());
  EXPECT_EQ(error("users_list"), err("Forbidden", "관리자 권한이 필요합니다"));
  sign_out();
  EXPECT_EQ(error("users_list"), err("Unauthorized", "로그인이 필요합니다"));
}

TEST_F(Users, LastAdministratorAndSelfProtection) {
  const std::int32_t b = create_user("second", "goodpass1", "ADMIN");
  // With two enabled administrators, one may disable the other.
  ok("users_set_enabled", args({{"id", b}, {"enabled", false}}));
  EXPECT_EQ(last_audit().action, "DISABLE");

  // admin (id 1) is now the only enabled administrator.
  const std::int64_t before = audit_count();
  EXPECT_EQ(error("users_set_enabled", args({{"id", 1}, {"enabled", false}})),
            err("Validation", "자기 자신은 비활성화할 수 없습니다"));
  EXPECT_EQ(error("users_set_role", args({{"id", 1}, {"role", "USER"}})),
            err("Validation", "자기 자신의 관리자 권한은 내릴 수 없습니다"));
  EXPECT_EQ(error("users_delete", args({{"id", 1}})), err("Validation", "자기 자신은 삭제할 수 없습니다"));
  ok("users_set_enabled", args({{"id", 1}, {"enabled", true}}));  // enabling oneself is allowed
  ok("users_set_role", args({{"id", 1}, {"role", "ADMIN"}}));     // and so is keeping one's role
  EXPECT_EQ(audit_count(), before + 2);

  // The disabled administrator's session outlives the disabling and meets the last-administrator rule.
  sign_in(Role::Admin, "second", b);
  EXPECT_EQ(error("users_set_enabled", args({{"id", 1}, {"enabled", false}})), err("Validation", kLastAdmin));
  EXPECT_EQ(error("users_set_role", args({{"id", 1}, {"role", "USER"}})), err("Validation", kLastAdmin));
  EXPECT_EQ(error("users_delete", args({{"id", 1}})), err("Validation", kLastAdmin));
  EXPECT_EQ(audit_count(), before + 2);

  // A disabled administrator can always be demoted or deleted.
  sign_in(Role::Admin, "admin", 1);
  ok("users_set_role", args({{"id", b}, {"role", "USER"}}));
  EXPECT_EQ(last_audit().action, "SET_ROLE");
  EXPECT_EQ(last_audit().detail, "USER");
  ok("users_delete", args({{"id", b}}));
  EXPECT_EQ(last_audit().action, "DELETE");
  EXPECT_FALSE(user("second"));

  // Two enabled administrators: the first demotion passes, the second is refused.
  const std::int32_t c = create_user("third", "goodpass1", "ADMIN");
  ok("users_set_role", args({{"id", c}, {"role", "USER"}}));
  ok("users_set_role", args({{"id", c}, {"role", "ADMIN"}}));
  sign_in(Role::Admin, "third", c);
  ok("users_set_enabled", args({{"id", 1}, {"enabled", false}}));
  sign_in(Role::Admin, "admin", 1);
  EXPECT_EQ(error("users_set_enabled", args({{"id", c}, {"enabled", false}})), err("Validation", kLastAdmin));
}

TEST_F(Users, MissingAccounts) {
  const std::int64_t before = audit_count();
  EXPECT_EQ(error("users_set_enabled", args({{"id", 99}, {"enabled", true}})), err("NotFound", "사용자 없음"));
  EXPECT_EQ(error("users_set_enabled", args({{"id", 99}, {"enabled", false}})), err("NotFound", "사용자 없음"));
  EXPECT_EQ(error("users_set_role", args({{"id", 99}, {"role", "USER"}})), err("NotFound", "사용자 없음"));
  EXPECT_EQ(error("users_delete", args({{"id", 99}})), err("NotFound", "사용자 없음"));
  EXPECT_EQ(error("users_reset_password", args({{"id", 99}, {"newPassword", "goodpass1"}})),
            err("NotFound", "사용자 없음"));
  // The policy comes first.
  EXPECT_EQ(error("users_reset_password", args({{"id", 99}, {"newPassword", "short"}})),
            err("Validation", "비밀번호는 6자 이상이어야 합니다"));
  EXPECT_EQ(audit_count(), before);
  // Unlocking nobody is not an error and is audited.
  EXPECT_EQ(ok("users_unlock", args({{"id", 99}})), "null");
  EXPECT_EQ(last_audit().action, "UNLOCK");
  EXPECT_EQ(last_audit().target_id, "99");
}

TEST_F(Users, ResetPasswordUnlocksAndForcesAChange) {
  const std::int32_t id = create_user("teacher", "goodpass1");
  exec("UPDATE app_user SET failed_count = 7, locked_until = '2026-09-25 10:09:00', must_change_pw = 0 WHERE id = " +
       std::to_string(id));
  ok("users_reset_password", args({{"id", id}, {"newPassword", "fresh-pass"}}));
  EXPECT_EQ(last_audit().action, "RESET_PASSWORD");
  EXPECT_EQ(last_audit().detail, std::nullopt);
  const auto u = user("teacher");
  EXPECT_EQ(u->failed_count, 0);
  EXPECT_EQ(u->locked_until, std::nullopt);
  EXPECT_TRUE(u->must_change_pw);
  sign_out();
  const Json s = ok_json("auth_login", args({{"username", "teacher"}, {"password", "fresh-pass"}}));
  EXPECT_EQ(s["mustChangePw"], true);

  // users_unlock clears a lock without touching the password.
  exec("UPDATE app_user SET failed_count = 5, locked_until = '2026-09-25 10:09:00' WHERE id = " + std::to_string(id));
  sign_in(Role::Admin, "admin", 1);
  ok("users_unlock", args({{"id", id}}));
  EXPECT_EQ(user("teacher")->failed_count, 0);
  EXPECT_EQ(user("teacher")->locked_until, std::nullopt);
}

// Rows that another tool wrote into app_user (NULLs where values belong,
// values of other types, an unknown role) read as the columns' defaults: the
// list still answers, every account shows, and what reaches the page is Korean.
TEST_F(Users, OddRowsWrittenByAnotherToolReadAsDefaults) {
  login("admin", "adminpass1");
  const std::int32_t teacher = create_user("teacher1", "goodpass1");
  // NOT NULL set aside for the planting (as another tool's schema might have it), then put back.
  const auto swap_not_null = [&](const char* from, const char* to) {
    exec(std::string("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '") + from + "', '" + to +
         "') WHERE name = 'app_user'; PRAGMA writable_schema = RESET");
  };
  swap_not_null("NOT NULL", "NOT_NULL");
  exec("PRAGMA ignore_check_constraints = ON");
  exec("INSERT INTO app_user (id, username, password_hash, display_name, role, enabled, must_change_pw, last_login_at, "
       "failed_count, locked_until) VALUES "
       "(50, 'nulls', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
       "(51, 'types', x'00', x'01', 'SUPER', 'yes', 'no', 7, 'many', x'02'), "
       "(52, NULL, 'hash', 12, 'ADMIN', 3, 1, NULL, 99999999999, NULL)");
  exec("PRAGMA ignore_check_constraints = OFF");
  swap_not_null("NOT_NULL", "NOT NULL");

  const Json list = ok_json("users_list");
  ASSERT_EQ(list.size(), 5u);
  struct Expected {
    std::size_t at;
    const char* username;
    Json display_name;
    const char* role;
    bool enabled;
    bool must_change;
    Json last_login;
    int failed;
  };
  const Expected cases[] = {
      {2, "nulls", nullptr, "USER", true, false, nullptr, 0},
      // An INTEGER in a TEXT column reads as its text (SQLite stores it so); a BLOB reads as nothing.
      {3, "types", nullptr, "USER", true, false, "7", 0},
      {4, "", "12", "ADMIN", true, true, nullptr, 0},
  };
  for (const Expected& c : cases) {
    const Json& u = list[c.at];
    EXPECT_EQ(u["username"], c.username) << c.at;
    EXPECT_EQ(u["displayName"], c.display_name) << c.at;
    EXPECT_EQ(u["role"], c.role) << c.at;
    EXPECT_EQ(u["enabled"], c.enabled) << c.at;
    EXPECT_EQ(u["mustChangePw"], c.must_change) << c.at;
    EXPECT_EQ(u["lastLoginAt"], c.last_login) << c.at;
    EXPECT_EQ(u["failedCount"], c.failed) << c.at;
    EXPECT_EQ(u["lockedUntil"], nullptr) << c.at;
  }

  // An account without a readable hash matches no password; an odd failure
  // count counts again from 0. Every refusal is Korean.
  sign_out();
  for (const char* name : {"nulls", "types"}) {
    EXPECT_EQ(error("auth_login", args({{"username", name}, {"password", "anything1"}})),
              err("Unauthorized", accounts::kBadCredentialsMessage))
        << name;
  }
  EXPECT_EQ(query_int("SELECT failed_count FROM app_user WHERE id = 50"), 1);
  EXPECT_EQ(query_int("SELECT failed_count FROM app_user WHERE id = 51"), 1);
  // The accounts of the program itself read as before.
  login("admin", "adminpass1");
  EXPECT_EQ(list[1]["id"], teacher);
  EXPECT_EQ(ok_json("users_list")[1]["username"], "teacher1");
}
