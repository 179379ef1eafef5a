/*
 * Checks how private files and folders reach the disk: their modes, what happens to something
 * already at the path, and which error a refused step gives. The durable functions do the work
 * under test, while plain streams and stat prepare and inspect the results independently of them.
 * Tests that look at modes first clear the umask through OpenUmask. Errors are compared with the
 * system's text for an errno value where one cause is certain, and otherwise by kind.
 */
#include "corvilex/durable_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform_test_support.hpp"

namespace fs = std::filesystem;
using namespace corvilex;

namespace {

// A missing file reads as an empty string, so a check for empty content does not prove that the
// file exists.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

unsigned mode_of(const fs::path& path) {
  struct stat st{};
  // The normal result is masked to at most 0777, so this value matches no expected mode and a
  // missing file fails the comparison.
  if (::stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 0777;
}

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// The span borrows the characters without copying, so the text must outlive it; the string
// literals used here do.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Files are private by their own mode, not by the process's umask.
class OpenUmask {
 public:
  // A umask of 077 would turn a careless 0666 into 0600 and hide the mistake. The umask belongs to
  // the whole process, so the destructor restores the old one.
  OpenUmask() : saved_(::umask(0)) {}
  ~OpenUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST(DurableFile, CreatesANewPrivateFileAndNeverOpensAnExistingOne) {
  test::TempDir dir;
  OpenUmask open_umask;
  const fs::path file = dir / "copy.db";
  {
    auto created = durable::create_private_file(file);
    ASSERT_TRUE(created) << created.error().message;
    ASSERT_TRUE(created->write_all(std::string_view("first")));
    ASSERT_TRUE(created->sync());
    ASSERT_TRUE(created->close());
  }
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_text(file), "first");

  auto again = durable::create_private_file(file);
  ASSERT_FALSE(again);
  // EEXIST shows that creation itself refuses the path, so the earlier content cannot be truncated
  // first.
  EXPECT_EQ(again.error(), (PlatformError{system_text(EEXIST), ErrorKind::Io}));
  EXPECT_EQ(read_text(file), "first");  // left as it was

  auto nowhere = durable::create_private_file(dir / "missing" / "copy.db");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), (PlatformError{system_text(ENOENT), ErrorKind::Io}));
}

TEST(DurableFile, WritingOverAnExistingFileTightensItsMode) {
  test::TempDir dir;
  OpenUmask open_umask;
  const fs::path file = dir / "key.bin";
  // The old text is longer than the new one, so a write that did not truncate would leave a tail
  // behind.
  write_text(file, "an older and longer content");
  fs::permissions(file, fs::perms::all);

  ASSERT_TRUE(durable::write_private_file(file, bytes_of("new")));
  EXPECT_EQ(read_text(file), "new");
  // The mode given to open applies just to a file it creates, so an existing 0777 file needs a
  // step of its own to become 0600.
  EXPECT_EQ(mode_of(file), 0600u);

  ASSERT_TRUE(durable::write_private_file(dir / "empty.bin", {}));
  EXPECT_EQ(read_text(dir / "empty.bin"), "");
  EXPECT_EQ(mode_of(dir / "empty.bin"), 0600u);
}

TEST(DurableFile, ReplacesAFileInOneStepAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  OpenUmask open_umask;
  const fs::path file = dir / "key.bin";
  const fs::path temp = dir / "key.bin.tmp";

  // Not there yet, then over an existing file (of any mode).
  ASSERT_TRUE(durable::replace_private_file(file, temp, bytes_of("one")));
  EXPECT_EQ(read_text(file), "one");
  fs::permissions(file, fs::perms::all);
  // A crash between writing and renaming could leave such a file, and it must not block the next
  // replacement.
  write_text(temp, "a leftover of an earlier attempt");
  ASSERT_TRUE(durable::replace_private_file(file, temp, bytes_of("two")));
  EXPECT_EQ(read_text(file), "two");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_FALSE(fs::exists(temp));
}

TEST(DurableFile, AFailedReplacementKeepsTheOldFileAndRemovesTheTemporaryOne) {
  test::TempDir dir;
  // The target is a folder with content: the rename is refused.
  const fs::path target = dir / "taken";
  // A file cannot be renamed over a folder, so the failure comes after the temporary file was
  // written and tests its removal.
  fs::create_directory(target);
  write_text(target / "inside", "x");
  const fs::path temp = dir / "taken.tmp";
  auto refused = durable::replace_private_file(target, temp, bytes_of("new"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Io);
  EXPECT_FALSE(refused.error().message.empty());
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(read_text(target / "inside"), "x");

  // The temporary file cannot be written: the system's text, nothing created.
  auto unwritable = durable::replace_private_file(dir / "key.bin", dir / "missing" / "key.bin.tmp", bytes_of("new"));
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error(), (PlatformError{system_text(ENOENT), ErrorKind::Io}));
  // The temporary path fails before the rename, so the target must not have appeared.
  EXPECT_FALSE(fs::exists(dir / "key.bin"));
}

TEST(DurableFile, SyncsFilesAndFoldersThatExistAndNamesWhatIsWrongOtherwise) {
  test::TempDir dir;
  write_text(dir / "data.db", "content");
  fs::create_directory(dir / "folder");

  EXPECT_TRUE(durable::sync_file(dir / "data.db"));
  EXPECT_EQ(read_text(dir / "data.db"), "content");  // opened without truncating
  EXPECT_TRUE(durable::sync_folder(dir / "folder"));
  EXPECT_TRUE(durable::sync_folder(dir.path()));

  struct Case {
    const char* what;
    Status status;
    int err;
  };
  // The sync calls run while this array is built; the loop below just compares their stored
  // results.
  const Case cases[] = {
      {"a missing file", durable::sync_file(dir / "missing.db"), ENOENT},
      {"a folder as a file", durable::sync_file(dir / "folder"), EISDIR},
      {"a missing folder", durable::sync_folder(dir / "missing"), ENOENT},
      {"a file as a folder", durable::sync_folder(dir / "data.db"), ENOTDIR},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.status) << c.what;
    EXPECT_EQ(c.status.error(), (PlatformError{system_text(c.err), ErrorKind::Io})) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir / "missing.db"));  // never created by a sync
}

TEST(DurableFile, PrivateFoldersAreCreatedOwnerOnlyAndTightenedOnRequest) {
  test::TempDir dir;
  OpenUmask open_umask;
  // None of the three levels exists yet, which shows that the private mode goes to the last folder
  // alone.
  const fs::path nested = dir / "share" / "app" / "backups";
  ASSERT_TRUE(durable::create_private_dirs(nested));
  EXPECT_EQ(mode_of(nested), 0700u);
  EXPECT_EQ(mode_of(dir / "share"), 0777u);  // parents keep the usual mode

  // An existing folder: create_private_dirs leaves its mode, make_private_folder tightens it.
  fs::permissions(nested, fs::perms::all);
  ASSERT_TRUE(durable::create_private_dirs(nested));
  EXPECT_EQ(mode_of(nested), 0777u);
  ASSERT_TRUE(durable::make_private_folder(nested));
  EXPECT_EQ(mode_of(nested), 0700u);

  write_text(dir / "file", "x");
  // One path is itself a file and the other lies below a file. Both must fail, but the check asks
  // for the kind and some text, not for a particular errno.
  for (const auto& status : {durable::create_private_dirs(dir / "file"), durable::make_private_folder(dir / "file" / "in")}) {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, ErrorKind::Io);
    EXPECT_FALSE(status.error().message.empty());
  }
}

}  // namespace
