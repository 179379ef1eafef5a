// The setup sequence resolves an interrupted restore before it opens the
// database, and a recovery that cannot finish becomes the start-up error.
#include <gtest/gtest.h>

#include <fstream>

#include "command_test_support.hpp"
#include "corvilex/users.hpp"
#include "setup.hpp"

using namespace corvilex;
namespace fs = std::filesystem;

namespace {

class BackupSetup : public ::testing::Test {
 protected:
  host::SetupConfig config() {
    host::SetupConfig c = host::build_setup_config();
    c.support_key_text.clear();
    c.start_scheduler = false;
    return c;
  }
  std::shared_ptr<host::dispatch::StateSlot> start() {
    auto slot = std::make_shared<host::dispatch::StateSlot>();
    EXPECT_EQ(host::setup_platform(data_, *slot, config()), std::nullopt);
    return slot;
  }
  // A first start leaves a key and a database with the default administrator.
  void SetUp() override { start(); }

  test::CommandTempDir dir_;
  fs::path data_ = dir_.path() / "data";
  fs::path db_ = data_ / "corvilex.db";
};

TEST_F(BackupSetup, InterruptedSwapIsRepairedBeforeTheDatabaseOpens) {
  fs::rename(db_, db_.string() + ".restoring-20250314-093005");
  std::ofstream(db_, std::ios::binary) << std::string(4096, 'x');  // a half-written new database
  std::ofstream(db_.string() + ".incoming-20250314-093005", std::ios::binary) << "partial";
  fs::create_directories(data_ / "backups");
  std::ofstream(data_ / "backups" / ".restore-20250314-093005.db") << "plain";

  auto slot = start();
  ASSERT_NE(slot->try_app_state(), nullptr) << slot->try_startup_error().value_or("");
  auto guard = slot->try_app_state()->lock_platform();
  ASSERT_TRUE(guard);
  EXPECT_EQ(count_users((*guard)->conn).value(), 1);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(data_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find(".broken-") != std::string::npos; }), 1);
  EXPECT_FALSE(fs::exists(db_.string() + ".restoring-20250314-093005"));
  EXPECT_FALSE(fs::exists(db_.string() + ".incoming-20250314-093005"));
  EXPECT_FALSE(fs::exists(data_ / "backups" / ".restore-20250314-093005.db"));
}

TEST_F(BackupSetup, RecoveryThatCannotPutTheDatabaseBackIsTheStartUpError) {
  const std::string restoring = db_.string() + ".restoring-20250314-093005";
  fs::rename(db_, restoring);
  std::ofstream(restoring + "-wal") << "";
  // Something in the way of the side file's name makes the move back fail.
  fs::create_directories(db_.string() + "-wal/blocker");

  auto slot = std::make_shared<host::dispatch::StateSlot>();
  EXPECT_EQ(host::setup_platform(data_, *slot, config()), std::nullopt);
  EXPECT_EQ(slot->try_app_state(), nullptr);
  ASSERT_TRUE(slot->try_startup_error());
  EXPECT_TRUE(slot->try_startup_error()->starts_with(
      "플랫폼 초기화 실패: 복원 중 옮겨 둔 데이터베이스를 되돌리지 못했습니다 — 고객센터에 연락하세요 (" + restoring +
      ": "))
      << *slot->try_startup_error();
  EXPECT_TRUE(fs::exists(restoring));
}

}  // namespace
