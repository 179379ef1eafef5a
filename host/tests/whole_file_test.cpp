// The page's whole-file access on real files: only regular files outside the
// data folder are read, and nothing blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "shell/whole_file.hpp"

namespace fs = std::filesystem;
using namespace corvilex::host;

namespace {

// Builds a small tree with a data folder and a documents folder, then checks which paths may be
// read or chosen as a write target. The documents folder holds an ordinary workbook beside entries
// that must be refused: hard links to files in the data folder, a named pipe and a folder. Reading
// and target checking both take the data folder as an argument and report a refusal as a message
// followed by the path.
class WholeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvilex-whole-file-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(root_);
    fs::create_directories(root_ / "data" / "backups");
    fs::create_directories(root_ / "Documents" / "folder");
    // The stream is a temporary, so the file is written and closed by the end of the statement.
    std::ofstream(root_ / "data" / "dbkey.bin") << "secret key bytes";
    std::ofstream(root_ / "data" / "backups" / "corvilex-backup-20270301-101010.zip") << "archive";
    std::ofstream(root_ / "Documents" / "roster.xlsx") << "workbook";
    // A hard link is the same file under a second name, and its path gives no hint of the data
    // folder. Comparing paths alone would let it through.
    fs::create_hard_link(root_ / "data" / "dbkey.bin", root_ / "Documents" / "key-link");
    fs::create_hard_link(root_ / "data" / "backups" / "corvilex-backup-20270301-101010.zip",
                         root_ / "Documents" / "backup-link.zip");
    ASSERT_EQ(::mkfifo((root_ / "Documents" / "pipe").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path data() const { return root_ / "data"; }
  fs::path doc(const char* name) const { return root_ / "Documents" / name; }
  fs::path root_;
};

}  // namespace

TEST_F(WholeFile, OnlyRegularFilesOutsideTheDataFolderAreReadAndNoneBlocks) {
  struct Case {
    const char* name;
    const char* refusal;  // empty: read
  };
  const Case cases[] = {
      {"roster.xlsx", ""},
      {"key-link", "허용되지 않은 경로입니다: "},
      {"backup-link.zip", "허용되지 않은 경로입니다: "},
      {"pipe", "일반 파일이 아니라 열 수 없습니다: "},
      {"folder", "일반 파일이 아니라 열 수 없습니다: "},
      {"missing.xlsx", "파일을 열 수 없습니다: "},
  };
  for (const Case& c : cases) {
    // Opening a pipe for reading normally waits for a writer, and none exists here, so the time
    // shows whether the read waited.
    const auto start = std::chrono::steady_clock::now();
    auto read = read_whole_file(doc(c.name), 1 << 20, data());
    // A named pipe without a writer used to hold the window for 20 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
    if (*c.refusal == '\0') {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_EQ(*read, "workbook");
    } else {
      ASSERT_FALSE(read) << c.name;
      // Compares only the start of the message, since the path follows it.
      EXPECT_EQ(read.error().substr(0, std::string(c.refusal).size()), c.refusal) << read.error();
    }
  }
  // The content is 8 bytes long: a limit of 7 refuses it and a limit of 8 accepts it, so the limit
  // itself is allowed.
  EXPECT_EQ(read_whole_file(doc("roster.xlsx"), 7, data()).error(), "파일이 너무 큽니다: " + doc("roster.xlsx").string());
  EXPECT_EQ(*read_whole_file(doc("roster.xlsx"), 8, data()), "workbook");
}

TEST_F(WholeFile, WritesGoOnlyToNewOrRegularFilesOutsideTheDataFolder) {
  // A target that does not exist yet is accepted, whereas reading a missing file is an error.
  EXPECT_TRUE(check_whole_file_target(doc("new.xlsx"), data()));
  EXPECT_TRUE(check_whole_file_target(doc("roster.xlsx"), data()));
  EXPECT_EQ(check_whole_file_target(doc("key-link"), data()).error(),
            "허용되지 않은 경로입니다: " + doc("key-link").string());
  EXPECT_EQ(check_whole_file_target(doc("pipe"), data()).error(), "일반 파일이 아니라 열 수 없습니다: " + doc("pipe").string());
  EXPECT_EQ(check_whole_file_target(doc("folder"), data()).error(),
            "일반 파일이 아니라 열 수 없습니다: " + doc("folder").string());
}
