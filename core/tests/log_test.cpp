#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "corvilex/log.hpp"

namespace fs = std::filesystem;
namespace log = corvilex::log;

namespace {

// Every line starts with the 22-character stamp "[YYYY-MM-DD][HH:MM:SS]", so a
// record's length is known before it is written.
constexpr std::size_t kStamp = 22;
constexpr std::string_view kTarget = "corvilex_lib";

// The message that makes the whole line (stamp, target, level, text, line feed)
// exactly `bytes` long at INFO level.
std::string message_for_line_of(std::size_t bytes) {
  const std::size_t overhead = kStamp + 2 + kTarget.size() + std::string_view("[INFO] ").size() + 1;
  return std::string(bytes - overhead, 'x');
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvilex-log-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    file_ = dir_ / "logs" / "Corvilex.log";
  }
  void TearDown() override {
    log::close_file();
    fs::remove_all(dir_);
  }
  void prefill(std::size_t bytes) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << std::string(bytes, 'p');
  }
  fs::path dir_;
  fs::path file_;
};

}  // namespace

TEST(LogFormat, LineHasUtcStampTargetLevelAndMessage) {
  // 2025-03-04 05:06:07 UTC
  const auto when = std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours{5} +
                    std::chrono::minutes{6} + std::chrono::seconds{7};
  EXPECT_EQ(log::format_line(log::Level::Info, "corvilex_core::keystore", "DB 키 생성: /x/dbkey.bin", when),
            "[2025-03-04][05:06:07][corvilex_core::keystore][INFO] DB 키 생성: /x/dbkey.bin\n");
  EXPECT_EQ(log::format_line(log::Level::Error, "t", "m", when), "[2025-03-04][05:06:07][t][ERROR] m\n");
  EXPECT_EQ(log::format_line(log::Level::Warn, "t", "m", when), "[2025-03-04][05:06:07][t][WARN] m\n");
  EXPECT_EQ(log::format_line(log::Level::Debug, "t", "m", when), "[2025-03-04][05:06:07][t][DEBUG] m\n");
  EXPECT_EQ(log::format_line(log::Level::Trace, "t", "m", when), "[2025-03-04][05:06:07][t][TRACE] m\n");
}

TEST(LogFormat, StampIsUtcWhateverTheLocalZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "Asia/Seoul", 1);
  ::tzset();
  // 08:30 on 2025-03-05 in Korea (UTC+9) is 23:30 on 2025-03-04 UTC.
  const auto when = std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours{23} +
                    std::chrono::minutes{30};
  const std::string line = log::format_line(log::Level::Info, "t", "m", when);
  if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(line.substr(0, kStamp), "[2025-03-04][23:30:00]");
}

TEST_F(LogFile, CreatesFolderAndWritesLines) {
  ASSERT_TRUE(log::set_file(file_));
  log::info(kTarget, "첫 줄");
  log::warn("corvilex_core::platform", "둘째 줄");
  const std::string text = read_all(file_);
  const std::regex line(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[corvilex_lib\]\[INFO\] 첫 줄\n)"
                        R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[corvilex_core::platform\]\[WARN\] 둘째 줄\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

// The rotation edges: size at open, and the size a record would reach.
TEST_F(LogFile, RotationEdges) {
  struct Case {
    const char* name;
    std::size_t prefill;     // bytes in the file before it is set
    std::size_t record;      // length of the one record written afterwards (0: none)
    std::size_t want_size;   // file size afterwards
    bool want_prefix_kept;   // the old bytes are still at the start
  };
  const Case cases[] = {
      {"exactly 40000 at open is started afresh", 40'000, 100, 100, false},
      {"39999 at open is kept", 39'999, 0, 39'999, true},
      {"39900 + 101 would pass 40000 by one: rotate first", 39'900, 101, 101, false},
      {"39900 + 100 reaches exactly 40000: append", 39'900, 100, 40'000, true},
      {"empty file takes an over-long record whole", 0, 40'500, 40'500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log::close_file();
    fs::remove_all(dir_);
    if (c.prefill > 0) prefill(c.prefill);
    ASSERT_TRUE(log::set_file(file_));
    if (c.record > 0) log::info(kTarget, message_for_line_of(c.record));
    const std::string text = read_all(file_);
    EXPECT_EQ(text.size(), c.want_size);
    EXPECT_EQ(text.starts_with("ppp"), c.want_prefix_kept);
    if (c.record > 0) {
      EXPECT_TRUE(text.ends_with("x\n"));
    }
  }
}

TEST_F(LogFile, OverLongRecordIsFollowedByRotation) {
  ASSERT_TRUE(log::set_file(file_));
  log::info(kTarget, message_for_line_of(40'500));
  EXPECT_EQ(fs::file_size(file_), 40'500u);
  log::info(kTarget, "next");
  const std::string text = read_all(file_);
  EXPECT_EQ(text.size(), kStamp + std::string("[corvilex_lib][INFO] next\n").size());
  EXPECT_TRUE(text.ends_with("[corvilex_lib][INFO] next\n"));
}

TEST_F(LogFile, SizeIsCountedAcrossManyRecords) {
  ASSERT_TRUE(log::set_file(file_));
  // 400 records of 100 bytes fill the file to exactly 40000; the next rotates.
  for (int i = 0; i < 400; ++i) log::info(kTarget, message_for_line_of(100));
  EXPECT_EQ(fs::file_size(file_), 40'000u);
  log::info(kTarget, message_for_line_of(100));
  EXPECT_EQ(fs::file_size(file_), 100u);
}

TEST_F(LogFile, UnwritableFolderIsAnError) {
  prefill(10);
  // A regular file where the folder should be.
  auto r = log::set_file(file_ / "Corvilex.log");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, corvilex::ErrorKind::Io);
}
