/*
 * Checks which paths file access is limited to, and where the per-user data folder lives and how
 * it is protected. The scope test works on a real directory tree with symbolic links, asking about
 * paths before and after extra files and folders are granted. The data folder tests change
 * process-wide environment variables and real permission bits, so they must not run in parallel
 * threads with code that reads the same variables. Temporary folders carry the process id to keep
 * simultaneous runs apart.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/data_folder.hpp"
#include "shell/file_scope.hpp"

namespace fs = std::filesystem;
using namespace corvilex::host;

namespace {

// Gives each test a fresh tree: an allowed folder, a data folder, an outside folder and one to be
// picked. Two links inside Documents lead to the data and outside folders.
class Scope : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvilex-scope-" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process id may have left, as creating a link
    // that already exists would throw.
    fs::remove_all(root_);
    for (const char* d : {"Documents/sub", "data/logs", "elsewhere/deep", "picked"}) fs::create_directories(root_ / d);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the tests use it.
    std::ofstream(root_ / "data" / "corvilex.db") << "db";
    fs::create_directory_symlink(root_ / "data", root_ / "Documents" / "link-to-data");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "Documents" / "link-out");
  }
  // Removes the links themselves without following them.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

}  // namespace

TEST_F(Scope, AllowsTheUserFoldersAndPickedPathsOnly) {
  // The first argument lists folders open with their subfolders; the second is the data folder,
  // which stays closed whatever is granted later.
  FileScope scope({root_ / "Documents"}, root_ / "data");
  struct Case {
    fs::path path;
    bool allowed;
  };
  const Case before[] = {
      {root_ / "Documents" / "a.xlsx", true},
      {root_ / "Documents" / "sub" / "new.xlsx", true},          // not there yet: may be written
      {root_ / "Documents" / ".." / "elsewhere" / "x", false},   // climbs out
      {root_ / "Documents" / "link-to-data" / "corvilex.db", false},  // a link into the data folder
      {root_ / "Documents" / "link-out" / "x.xlsx", false},      // a link out of the allowed tree
      {root_ / "Documentsx" / "a.xlsx", false},                  // a sibling with a common prefix
      {root_ / "data" / "corvilex.db", false},
      {root_ / "elsewhere" / "x.xlsx", false},
      {"relative.xlsx", false},
      {"", false},
  };
  for (const Case& c : before) EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;

  // Grants one file only: x.xlsx turns from refused to allowed, while y.xlsx beside it stays
  // refused.
  scope.allow_file(root_ / "elsewhere" / "x.xlsx");
  // A picked folder opens its direct children only, so picked/1반.xlsx passes and
  // picked/deeper/1반.xlsx does not, unlike the folders given to the constructor.
  scope.allow_folder(root_ / "picked");
  scope.allow_file(root_ / "data" / "corvilex.db");  // picked, but the data folder stays closed
  scope.allow_folder(root_ / "data" / "logs");
  const Case after[] = {
      {root_ / "elsewhere" / "x.xlsx", true},
      {root_ / "elsewhere" / "." / "x.xlsx", true},
      {root_ / "elsewhere" / "y.xlsx", false},
      {root_ / "picked" / "1반.xlsx", true},
      {root_ / "picked" / "deeper" / "1반.xlsx", false},
      {root_ / "data" / "corvilex.db", false},
      {root_ / "data" / "logs" / "Corvilex.log", false},
  };
  for (const Case& c : after) EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;
}

TEST(DataFolder, FollowsXdgDataHomeThenHome) {
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  // Copies the values, because setenv may invalidate the pointers getenv returned. Afterwards
  // those pointers serve only to tell whether each variable was set.
  const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";

  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  ::setenv("HOME", "/home/t", 1);
  EXPECT_EQ(resolve_data_folder("kr.quillstone.corvilex").value(), fs::path("/x/data/kr.quillstone.corvilex"));
  ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  EXPECT_EQ(resolve_data_folder("app").value(), fs::path("/home/t/.local/share/app"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(resolve_data_folder("app").value(), fs::path("/home/t/.local/share/app"));
  ::unsetenv("HOME");
  // With neither variable set there is no base folder, so the result is an error and not a guessed
  // path.
  auto none = resolve_data_folder("app");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "unknown path");

  // Tests the pointer, not the saved text, so a variable that was set but empty is put back as
  // empty and not removed.
  if (old_xdg) ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1); else ::unsetenv("HOME");
}

TEST(DataFolder, IsCreatedPrivate) {
  const fs::path dir = fs::temp_directory_path() / ("corvilex-datafolder-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // The parent folder "a" does not exist yet, so missing parents have to be created as well.
  ASSERT_TRUE(ensure_private_folder(dir / "a" / "kr.quillstone.corvilex"));
  // The mask keeps the nine rwx bits and drops setuid, setgid and sticky, leaving 0700 as the
  // expected value.
  EXPECT_EQ(fs::status(dir / "a" / "kr.quillstone.corvilex").permissions() & fs::perms::all, fs::perms::owner_all);
  fs::permissions(dir / "a" / "kr.quillstone.corvilex", fs::perms::all);
  ASSERT_TRUE(ensure_private_folder(dir / "a" / "kr.quillstone.corvilex"));  // an existing folder is tightened
  EXPECT_EQ(fs::status(dir / "a" / "kr.quillstone.corvilex").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(log_file_in(dir), dir / "logs" / "Corvilex.log");
  fs::remove_all(dir);
}
