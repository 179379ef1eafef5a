// The command fixture with accounts: a seeded default administrator, an
// installation id, the test support key and a clock the test moves.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "../../core/tests/support/ed25519_signer.hpp"
#include "command_test_support.hpp"
#include "corvilex/accounts/auth.hpp"
#include "corvilex/accounts/clock.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/build_settings.hpp"
#include "corvilex/settings.hpp"
#include "corvilex/time.hpp"

namespace corvilex::test {

// Gives account tests a platform whose administrator, installation id, support key and time are
// known. Set-up adds these once the base fixture is ready; the helpers then send commands through
// the dispatcher or read the database directly, so a test can compare an answer with what was
// stored. The clock function reads now_ from the fixture, so moving that member moves the
// program's time as well. Tear-down has to remove the function before the fixture is destroyed.
class AccountsFixture : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // A failed ASSERT in the base set-up only returns from that function, so the failure has to be
    // checked before the platform is used.
    if (HasFatalFailure()) return;
    set_now(2026, 9, 25, 10, 0, 0);
    with_platform([&](Platform& p) {
      ASSERT_TRUE(accounts::seed_default_admin(p, build::kInitialAdminPassword));
      ASSERT_TRUE(accounts::ensure_install_id(p));
      // Codes made by signer_ verify only because its public half is installed here.
      p.support_key = signer_.public_bytes();
    });
  }
  void TearDown() override { accounts::testing::set_clock({}); }

  void set_now(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    now_ = std::chrono::local_days{std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{mo},
                                                               std::chrono::day{d}}} +
           std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s};
    // The lambda reads now_ at each call, so advance needs no new clock.
    accounts::testing::set_clock([this] { return now_; });
  }
  // Longer units convert by themselves: days{1} arrives as 86400 seconds.
  void advance(std::chrono::seconds by) { now_ += by; }
  std::chrono::year_month_day today() const { return time::date_of(now_); }

  std::string install_id() {
    std::string id;
    with_platform([&](Platform& p) { id = accounts::get_install_id(p).value(); });
    return id;
  }
  std::optional<std::string> setting(const char* key) {
    std::optional<std::string> v;
    // value() throws when the read itself fails, so a nullopt from here is not a read error.
    with_platform([&](Platform& p) { v = get_setting(p.conn, key).value(); });
    return v;
  }
  std::optional<User> user(const std::string& name) {
    std::optional<User> u;
    with_platform([&](Platform& p) { u = find_user_by_username(p.conn, name).value(); });
    return u;
  }
  std::vector<AuditEntry> audit(int limit = 5000) {
    std::vector<AuditEntry> rows;
    with_platform([&](Platform& p) { rows = list_audit(p.conn, limit).value(); });
    return rows;
  }
  std::int64_t audit_count() { return query_int("SELECT COUNT(*) FROM audit_log"); }
  // Relies on list_audit putting the newest row first; at() throws if the log is empty.
  AuditEntry last_audit() { return audit(1).at(0); }

  // A failed call's error object.
  host::dispatch::Json error(std::string_view command, std::string_view args = "{}") {
    const auto r = call(command, args);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_FALSE(r.ok) << command << " " << args << " -> " << r.json;
    return host::dispatch::Json::parse(r.json);
  }
  static host::dispatch::Json err(const char* code, const std::string& message) {
    return host::dispatch::Json{{"code", code}, {"message", message}};
  }
  static std::string args(const host::dispatch::Json& j) { return j.dump(); }

  // Signs in through the command (the default administrator after set-up).
  void login(const std::string& username, const std::string& password) {
    ok("auth_login", args({{"username", username}, {"password", password}}));
  }
  // Ends the first run with a password of our own, signed in as admin.
  void set_up_admin(const std::string& password = "adminpass1") {
    ok("auth_setup_password", args({{"new", password}, {"hint", nullptr}}));
  }
  // Creates an account (signed in as an administrator) and answers its id.
  std::int32_t create_user(const std::string& name, const std::string& password, const char* role = "USER") {
    auto u = ok_json("users_create", args({{"req", {{"username", name}, {"password", password}, {"role", role}}}}));
    return u["id"].get<std::int32_t>();
  }

  test_support::Ed25519Signer signer_;
  time::LocalDateTime now_{};
};

}  // namespace corvilex::test
