// A real encrypted database behind the real dispatcher, for command tests:
// raw JSON in, raw JSON out.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "corvilex/connection.hpp"
#include "corvilex/migrate.hpp"
#include "corvilex/platform.hpp"
#include "dispatch/table.hpp"

namespace corvilex::test {

// A folder unique to the running test (and process), removed afterwards.
class CommandTempDir {
 public:
  CommandTempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / ("corvilex-host-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~CommandTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A migrated, encrypted database in a temporary data folder, registered as the
// AppState the commands see, and the dispatcher's command handler over it.
class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform p;
    p.data_dir = dir_.path();
    p.db_path = dir_.path() / db::kDbFileName;
    p.app_version = "2.2.0";
    std::array<std::uint8_t, keystore::DB_KEY_BYTES> raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(0x5A ^ (i * 13));
    p.db_key = keystore::DbKey(raw);
    auto conn = db::open_database(p.db_path, p.db_key);
    ASSERT_TRUE(conn) << conn.error().message;
    p.conn = std::move(*conn);
    auto migrated = db::run_migrations(p.conn);
    ASSERT_TRUE(migrated) << migrated.error().message;
    state_ = std::make_shared<AppState>(std::move(p));
    slot_->register_app_state(state_);
    // The table itself: its refusals keep the English frame the log gets
    // (what the page sees instead is tested on its own, in PageWords).
    handler_ = [slot = slot_](std::string_view command, std::string_view args) {
      return host::dispatch::command_table().invoke(*slot, command, args);
    };
  }

  // One command call; the reply's JSON text and whether it succeeded.
  host::CommandReply call(std::string_view command, std::string_view args = "{}") { return handler_(command, args); }
  // The JSON text of a successful call (fails the test otherwise).
  std::string ok(std::string_view command, std::string_view args = "{}") {
    const auto r = call(command, args);
    EXPECT_TRUE(r.ok) << command << " " << args << " -> " << r.json;
    return r.json;
  }
  host::dispatch::Json ok_json(std::string_view command, std::string_view args = "{}") {
    return host::dispatch::Json::parse(ok(command, args));
  }

  // Signs a user in directly (the sign-in commands live elsewhere).
  void sign_in(Role role, std::string username = "", std::int32_t id = 0) {
    if (username.empty()) username = role == Role::Admin ? "admin" : "teacher";
    if (id == 0) id = role == Role::Admin ? 1 : 2;
    with_platform([&](Platform& p) { p.session = SessionUser{id, username, std::nullopt, role, false}; });
  }
  void sign_out() {
    with_platform([](Platform& p) { p.session.reset(); });
  }

  template <class F>
  void with_platform(F&& fn) {
    auto guard = state_->lock_platform();
    ASSERT_TRUE(guard) << guard.error().message;
    fn(**guard);
  }

  // Runs one SQL statement that answers one integer.
  std::int64_t query_int(const std::string& sql) {
    std::int64_t out = -1;
    with_platform([&](Platform& p) {
      auto st = p.conn.prepare(sql);
      ASSERT_TRUE(st) << st.error().message;
      auto row = st->step();
      ASSERT_TRUE(row && *row) << sql;
      out = st->int64(0);
    });
    return out;
  }
  void exec(const std::string& sql) {
    with_platform([&](Platform& p) {
      auto done = p.conn.exec(sql);
      ASSERT_TRUE(done) << sql << ": " << done.error().message;
    });
  }

  CommandTempDir dir_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<host::dispatch::StateSlot> slot_ = std::make_shared<host::dispatch::StateSlot>();
  host::CommandHandler handler_;
};

}  // namespace corvilex::test
