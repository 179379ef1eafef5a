// The setup sequence on real data folders: first and later starts, and the
// start-up errors that system_info then reports.
#include <gtest/gtest.h>

#include <fstream>

#include "../../core/tests/support/ed25519_signer.hpp"
#include "command_test_support.hpp"
#include "corvilex/accounts/auth.hpp"
#include "corvilex/build_settings.hpp"
#include "corvilex/settings.hpp"
#include "corvilex/users.hpp"
#include "dispatch/table.hpp"
#include "setup.hpp"

using namespace corvilex;
using corvilex::host::dispatch::Json;

namespace {

class Setup : public ::testing::Test {
 protected:
  host::SetupConfig config() {
    host::SetupConfig c = host::build_setup_config();
    c.support_key_text = signer_.public_key_text();
    return c;
  }

  // Runs setup into a new slot; answers the slot.
  std::shared_ptr<host::dispatch::StateSlot> start(const Result<std::filesystem::path>& dir,
                                                   const host::SetupConfig& c) {
    auto slot = std::make_shared<host::dispatch::StateSlot>();
    EXPECT_EQ(host::setup_platform(dir, *slot, c), std::nullopt);
    return slot;
  }
  host::CommandReply call(const std::shared_ptr<host::dispatch::StateSlot>& slot, std::string_view command,
                          std::string_view args = "{}") {
    return host::dispatch::command_table().invoke(*slot, command, args);
  }
  std::int64_t users(const std::shared_ptr<host::dispatch::StateSlot>& slot) {
    auto guard = slot->try_app_state()->lock_platform();
    return count_users((*guard)->conn).value();
  }

  test::CommandTempDir dir_;
  test_support::Ed25519Signer signer_;
};

}  // namespace

TEST_F(Setup, FirstStartCreatesEverythingAndALaterStartNothing) {
  const auto data = dir_.path() / "kr.corvilex.app";
  auto slot = start(data, config());
  ASSERT_NE(slot->try_app_state(), nullptr);
  EXPECT_FALSE(slot->try_startup_error());
  EXPECT_TRUE(std::filesystem::exists(data / "dbkey.bin"));
  EXPECT_TRUE(std::filesystem::exists(data / "corvilex.db"));
  EXPECT_EQ(users(slot), 1);

  const auto info = call(slot, "auth_recovery_info");
  ASSERT_TRUE(info.ok) << info.json;
  const Json j = Json::parse(info.json);
  EXPECT_TRUE(j["firstRun"].get<bool>());
  EXPECT_TRUE(j["supportCodeAvailable"].get<bool>());
  const std::string install_id = j["installId"];
  EXPECT_EQ(install_id.size(), 8u);
  const auto sys = call(slot, "system_info");
  ASSERT_TRUE(sys.ok) << sys.json;
  EXPECT_EQ(Json::parse(sys.json)["db"]["schemaVersion"], 3);

  // The state goes away (as at the end of the process); a second start keeps the data.
  slot.reset();
  auto again = start(data, config());
  ASSERT_NE(again->try_app_state(), nullptr);
  EXPECT_EQ(users(again), 1);
  const Json j2 = Json::parse(call(again, "auth_recovery_info").json);
  EXPECT_EQ(j2["installId"], install_id);
  const Json audit = Json::parse(call(again, "auth_login", R"({"username":"admin","password":")" +
                                                              std::string(build::kInitialAdminPassword) + "\"}")
                                     .json);
  EXPECT_EQ(audit["username"], "admin");
}

TEST_F(Setup, WithoutASupportKeyCodesAreUnavailable) {
  host::SetupConfig c = config();
  c.support_key_text = " \n ";
  auto slot = start(dir_.path(), c);
  ASSERT_NE(slot->try_app_state(), nullptr);
  EXPECT_FALSE(Json::parse(call(slot, "auth_recovery_info").json)["supportCodeAvailable"].get<bool>());
}

TEST_F(Setup, FailuresBecomeTheStartUpErrorThatSystemInfoReports) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;
    std::function<void(host::SetupConfig&)> configure;
    std::string text_prefix;
  };
  const Case cases[] = {
      {"wrong key file",
       [](const std::filesystem::path& d) {
         std::filesystem::create_directories(d);
         std::ofstream(d / "dbkey.bin", std::ios::binary) << "not a sealed key at all, just bytes";
       },
       [](host::SetupConfig&) {}, "플랫폼 초기화 실패: DPAPI unprotect 실패 (다른 PC 의 키 파일?): "},
      {"support key text that does not decode", [](const std::filesystem::path&) {},
       [](host::SetupConfig& c) { c.support_key_text = "not base64!"; }, "플랫폼 초기화 실패: 공개키 base64 디코딩 실패"},
      {"support key of the wrong length", [](const std::filesystem::path&) {},
       [](host::SetupConfig& c) { c.support_key_text = "AAAA"; }, "플랫폼 초기화 실패: 공개키 길이 오류: 3 바이트"},
      {"a file where the data folder should be",
       [](const std::filesystem::path& d) {
         std::filesystem::create_directories(d.parent_path());
         std::ofstream(d) << "x";
       },
       [](host::SetupConfig&) {}, "플랫폼 초기화 실패: "},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto data = dir_.path() / ("case" + std::to_string(n++)) / "kr.corvilex.app";
    c.prepare(data);
    host::SetupConfig cfg = config();
    c.configure(cfg);
    auto slot = start(data, cfg);
    EXPECT_EQ(slot->try_app_state(), nullptr) << c.name;
    ASSERT_TRUE(slot->try_startup_error()) << c.name;
    const std::string& text = *slot->try_startup_error();
    EXPECT_TRUE(text.starts_with(c.text_prefix)) << c.name << ": " << text;

    const auto sys = call(slot, "system_info");
    EXPECT_FALSE(sys.ok);
    EXPECT_EQ(Json::parse(sys.json), (Json{{"code", "Internal"}, {"message", text}})) << c.name;
    const auto other = call(slot, "auth_me");
    EXPECT_FALSE(other.ok);
    EXPECT_TRUE(Json::parse(other.json).is_string()) << other.json;
  }
}

TEST_F(Setup, UnresolvableDataFolder) {
  auto slot = start(std::unexpected(PlatformError{"unknown path", ErrorKind::Io}), config());
  EXPECT_EQ(slot->try_startup_error(), "데이터 폴더 결정 실패: unknown path");
  EXPECT_EQ(Json::parse(call(slot, "system_info").json)["message"], "데이터 폴더 결정 실패: unknown path");
}
