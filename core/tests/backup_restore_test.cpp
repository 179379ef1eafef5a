// Restore on real files: the round trip, the error table (each leaving the
// live database as it was), the rollback of a failed swap, crash safety with
// child processes stopped at each step, and the start-up recovery table.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <string>
#include <thread>

#include "backup_test_support.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/log.hpp"
#include "corvilex/settings.hpp"

namespace corvilex::test {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "archive-password";

// An encrypted, migrated database file with `count` students named prefix<n>, closed.
void make_db(const fs::path& path, const keystore::DbKey& key, int count, const std::string& prefix) {
  db::Db conn = open_migrated(path, key);
  add_students(conn, count, prefix);
}

// The prefix is spliced into the SQL unescaped, so it must hold no quote, % or _. LIKE matches
// from the start of the name, so "old" would also count names that begin with "older"; a test that
// tells two databases apart needs prefixes where neither begins the other.
std::int64_t count_named(db::Db& conn, const std::string& prefix) {
  return query_one(conn, "SELECT COUNT(*) FROM student WHERE name LIKE '" + prefix + "%'");
}

// Files in the data folder and its backups folder that a finished restore
// must not leave behind.
std::vector<std::string> leftovers(const fs::path& data_dir) {
  // Markers in the data folder follow the database file's name, so they are searched for anywhere
  // in the name. The working files in backups begin with a dot and their marker, so only the start
  // is compared.
  std::vector<std::string> out;
  for (const auto& name : folder_names(data_dir)) {
    if (name.find(".incoming-") != std::string::npos || name.find(".restoring-") != std::string::npos) out.push_back(name);
  }
  for (const auto& name : folder_names(data_dir / "backups")) {
    if (name.starts_with(".restore-") || name.starts_with(".export-")) out.push_back("backups/" + name);
  }
  return out;
}

// Every file under `dir` that is a plain (unencrypted) SQLite database.
std::vector<std::string> plain_databases(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With an error code, a folder that cannot be opened gives an empty walk instead of an
  // exception.
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec)) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    // The length 16 is given because the SQLite header ends in a NUL byte, which a string built
    // from the literal alone would lose. An encrypted file has other bytes here and does not
    // match.
    if (head == std::string("SQLite format 3\0", 16)) out.push_back(e.path().lexically_relative(dir).string());
  }
  return out;
}

// The match is on part of the name, so side files such as -wal count too. A check for exactly one
// ".pre-restore-" name therefore also shows that no side file was left next to the kept database.
std::vector<std::string> names_with(const fs::path& dir, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& name : folder_names(dir))
    if (name.find(part) != std::string::npos) out.push_back(name);
  return out;
}

// Gives each test an open, encrypted database with ten "old" students and a signed-in admin. The
// usual order is make_archive, then change_live, then a restore: the name prefix then tells which
// of the two databases is open, "old" for the archive and "live" for the one it replaces.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p_.data_dir = dir_.path();
    p_.db_path = dir_ / "corvilex.db";
    p_.app_version = "2.2.0";
    p_.db_key = test_key();
    p_.conn = open_migrated(p_.db_path, p_.db_key);
    add_students(p_.conn, 10, "old");
    p_.session = SessionUser{1, "admin", std::nullopt, Role::Admin, false};
  }

  // An archive of the live database as it is now.
  fs::path make_archive() {
    auto info = backup::create_backup(p_.conn, p_.data_dir, kPassword, false, "2.2.0");
    EXPECT_TRUE(info) << info.error().message;
    return dir_ / "backups" / info->file_name;
  }

  // Replaces the live students by `count` named "live<n>".
  void change_live(int count) {
    exec_sql(p_.conn, "DELETE FROM student");
    add_students(p_.conn, count, "live");
  }

  // Declared before p_ so that it is destroyed after it: members go in reverse order, and the
  // connection in p_ has to end before the folder it lives in.
  TempDir dir_;
  Platform p_;
};

TEST_F(RestoreTest, RoundTripBringsTheOldDataBackAndSignsOut) {
  const fs::path archive = make_archive();
  change_live(4);
  // Lifts the live id counter far above what an archive of ten students carries. The check for an
  // id above 500 further down can then pass only if the restore brings the live counter over into
  // the restored database.
  exec_sql(p_.conn, "UPDATE sqlite_sequence SET seq = 500 WHERE name = 'student'");

  auto restored = backup::restore_platform(p_, archive, kPassword);
  ASSERT_TRUE(restored) << restored.error().message;

  EXPECT_EQ(count_named(p_.conn, "old"), 10);
  EXPECT_EQ(count_named(p_.conn, "live"), 0);
  // The session is gone by now, yet the audit row still names admin, so the restore has to take
  // the user's name before it signs the user out.
  EXPECT_FALSE(p_.session.has_value());
  // The audit row lands in the restored database and names the restorer.
  EXPECT_EQ(query_text(p_.conn, "SELECT target_id FROM audit_log WHERE action = 'RESTORE' AND target = 'backup'"),
            archive.string());
  EXPECT_EQ(query_text(p_.conn, "SELECT detail || '|' || username FROM audit_log WHERE action = 'RESTORE'"),
            "by admin|admin");
  // Ids handed out by the live database are not handed out again.
  add_students(p_.conn, 1, "after");
  EXPECT_GT(query_one(p_.conn, "SELECT id FROM student WHERE name = 'after0'"), 500);

  // Encrypted with this installation's key, the previous database kept aside.
  EXPECT_NE(read_file(p_.db_path).substr(0, 15), "SQLite format 3");
  EXPECT_EQ(names_with(dir_.path(), ".pre-restore-").size(), 1u);
  EXPECT_TRUE(leftovers(dir_.path()).empty());
  const auto kept = dir_ / names_with(dir_.path(), ".pre-restore-")[0];
  // Opening the kept file with this installation's key and finding the four "live" rows shows that
  // it is the database as it stood just before the restore, not a copy of the archive.
  auto old_live = db::open_database(kept, p_.db_key);
  ASSERT_TRUE(old_live);
  EXPECT_EQ(count_named(*old_live, "live"), 4);
}

TEST_F(RestoreTest, ArchiveFromAnotherInstallationIsReKeyed) {
  // Another installation with another key made this archive.
  const fs::path other = dir_ / "other-installation";
  // A key different from the one in p_, so the restored file can be opened with p_.db_key only if
  // it was encrypted anew on the way in.
  auto other_key = test_key(0x77);
  {
    db::Db conn = open_migrated(other / "corvilex.db", other_key);
    add_students(conn, 3, "other");
    ASSERT_TRUE(backup::set_backup_password(conn, kPassword));
    ASSERT_TRUE(backup::create_backup(conn, other, kPassword, false, "2.2.0"));
  }
  // That installation made a single archive, so the first name is the right one. at() throws on an
  // empty list, which fails the test instead of reading past the end.
  const auto archive = other / "backups" / folder_names(other / "backups").at(0);
  ASSERT_TRUE(backup::restore_platform(p_, archive, kPassword));
  EXPECT_EQ(count_named(p_.conn, "other"), 3);
  // The count above went through the connection the restore left open. Closing it and opening the
  // file afresh proves that the file on disk carries this installation's key.
  p_.conn.close();
  auto reopened = db::open_database(p_.db_path, p_.db_key);
  ASSERT_TRUE(reopened) << reopened.error().message;
  EXPECT_EQ(count_named(*reopened, "other"), 3);
}

TEST_F(RestoreTest, OlderSchemaIsMigrated) {
  const fs::path plain = dir_ / "v2.db";
  make_plain_database(dir_.path(), plain, 5, "v2");
  {
    // Takes a current database back to an older state: three student columns go, and so does the
    // row for version 3. The connection closes with the block, before the file's bytes are read
    // into the zip.
    auto conn = db::Db::open(plain);
    ASSERT_TRUE(conn);
    exec_sql(*conn, "ALTER TABLE student DROP COLUMN eng_name");
    exec_sql(*conn, "ALTER TABLE student DROP COLUMN eng_level");
    exec_sql(*conn, "ALTER TABLE student DROP COLUMN viet_level");
    exec_sql(*conn, "DELETE FROM schema_version WHERE version = 3");
  }
  write_zip(dir_ / "v2.zip", kPassword, {{"corvilex.db", read_file(plain)}});
  ASSERT_TRUE(backup::restore_platform(p_, dir_ / "v2.zip", kPassword));
  EXPECT_EQ(query_one(p_.conn, "SELECT MAX(version) FROM schema_version"), 3);
  // This query names eng_name, so it fails outright if the migration did not add the column again.
  // The five old rows must survive with NULL in it.
  EXPECT_EQ(query_one(p_.conn, "SELECT COUNT(*) FROM student WHERE eng_name IS NULL AND name LIKE 'v2%'"), 5);
}

TEST_F(RestoreTest, RefusalsLeaveTheLiveDatabaseAndTheSessionAlone) {
  const fs::path good = make_archive();
  change_live(7);

  const fs::path plain = dir_ / "plain.db";
  make_plain_database(dir_.path(), plain, 2, "p");
  const std::string plain_bytes = read_file(plain);

  const fs::path no_student = dir_ / "no-student.db";
  {
    auto conn = db::Db::open(no_student);
    ASSERT_TRUE(conn);
    exec_sql(*conn, "CREATE TABLE other (id INTEGER)");
  }
  const fs::path newer = dir_ / "newer.db";
  fs::copy_file(plain, newer);
  {
    auto conn = db::Db::open(newer);
    ASSERT_TRUE(conn);
    // The migration test ends at version 3, so a row for 4 stands for a schema this program does
    // not know yet. Everything else in the file is an intact copy.
    exec_sql(*conn, "INSERT INTO schema_version (version) VALUES (4)");
  }

  // Has a student table but nothing else of the schema. It gets past the check for that table and
  // must still be refused, with the general message rather than the one that reports student as
  // missing.
  const fs::path foreign = dir_ / "foreign.db";
  {
    auto conn = db::Db::open(foreign);
    ASSERT_TRUE(conn);
    exec_sql(*conn, "CREATE TABLE student (id INTEGER PRIMARY KEY, name TEXT)");
  }
  write_zip(dir_ / "foreign.zip", kPassword, {{"corvilex.db", read_file(foreign)}});
  const std::string good_bytes = read_file(good);
  // A zip keeps its directory of entries at the end, so half of the file still starts like a zip
  // but has lost its index.
  write_file(dir_ / "cut.zip", good_bytes.substr(0, good_bytes.size() / 2));
  // other.db holds the bytes of a valid database, so the refusal can rest only on the missing
  // corvilex.db entry.
  write_zip(dir_ / "no-entry.zip", kPassword, {{"manifest.json", "{}"}, {"other.db", plain_bytes}});
  write_zip(dir_ / "text.zip", kPassword, {{"corvilex.db", std::string(5000, 't')}});
  write_zip(dir_ / "no-student.zip", kPassword, {{"corvilex.db", read_file(no_student)}});
  write_zip(dir_ / "newer.zip", kPassword, {{"corvilex.db", read_file(newer)}});
  write_file(dir_ / "not-a.zip", "this is not a zip archive at all");

  struct Case {
    fs::path archive;
    std::string password;
    PlatformError expected;
    // Set where only the start of the message is fixed and the rest may vary with the failure, as
    // for the truncated zip.
    bool prefix_only = false;
  };
  const Case cases[] = {
      {good, "wrong-password", {"백업 비밀번호가 맞지 않습니다", ErrorKind::Validation}},
      {good, "", {"백업 비밀번호가 맞지 않습니다", ErrorKind::Validation}},
      {dir_ / "missing.zip", kPassword, {"백업 파일이 없습니다", ErrorKind::NotFound}},
      {dir_ / "no-entry.zip", kPassword, {"백업 파일에 corvilex.db 가 없습니다", ErrorKind::Validation}},
      {dir_ / "text.zip", kPassword, {"백업 파일이 Corvilex DB 가 아닙니다", ErrorKind::Validation}},
      {dir_ / "no-student.zip", kPassword, {"백업 파일이 Corvilex DB 가 아닙니다 (student 없음)", ErrorKind::Validation}},
      {dir_ / "newer.zip", kPassword,
       {"더 새 버전의 Corvilex 에서 만든 백업입니다 — 프로그램을 최신으로 설치한 뒤 복원하세요", ErrorKind::Validation}},
      {dir_ / "not-a.zip", kPassword, {"zip 오류: zip 파일이 아닙니다", ErrorKind::Io}},
      {dir_ / "cut.zip", kPassword, {"zip 오류: ", ErrorKind::Io}, true},
      {dir_ / "foreign.zip", kPassword, {"백업 파일이 Corvilex DB 가 아닙니다", ErrorKind::Validation}},
  };
  // The cases share one platform and run in turn, so each one also shows that the refusal before
  // it left a usable connection behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive.filename().string() + " / " + c.password);
    auto r = backup::restore_platform(p_, c.archive, c.password);
    // Ends the whole test, since a restore that went through would replace the live data the
    // remaining cases compare against.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.expected.kind);
    if (c.prefix_only) {
      EXPECT_TRUE(r.error().message.starts_with(c.expected.message)) << r.error().message;
    } else {
      EXPECT_EQ(r.error().message, c.expected.message);
    }
    // Korean words only: no English text of a library slips through.
    std::string words = r.error().message;
    for (const std::string allowed : {"Corvilex", "DB", "zip", "corvilex.db", "student"}) {
      // Searches from the start again after each erase, until the word is gone. In "zip 오류: zip
      // 파일이 아닙니다" both occurrences of zip are removed and no Latin letter is left.
      for (std::size_t at; (at = words.find(allowed)) != std::string::npos;) words.erase(at, allowed.size());
    }
    // Counts bytes, not characters. The bytes of UTF-8 Korean text are all above 127 and are not
    // letters in the default C locale; taking them as unsigned char keeps negative values away
    // from isalpha.
    EXPECT_EQ(std::count_if(words.begin(), words.end(), [](unsigned char ch) { return std::isalpha(ch) != 0; }), 0)
        << r.error().message;
    // The live database is reopened untouched and the user stays signed in.
    EXPECT_EQ(count_named(p_.conn, "live"), 7);
    EXPECT_TRUE(p_.session.has_value());
    EXPECT_TRUE(leftovers(dir_.path()).empty());
    EXPECT_TRUE(names_with(dir_.path(), ".pre-restore-").empty());
  }
}

TEST_F(RestoreTest, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeUnpacking) {
  const fs::path archive = make_archive();
  change_live(4);
  std::vector<fs::path> asked;
  // Stands in for the real disk query: it records which folder is asked about and reports 30,000
  // bytes, less than the database needs. That rounds to the 0.0 MB expected at the end of the
  // message.
  backup::test_hooks::set_free_bytes_probe([&](const fs::path& folder) -> std::optional<std::uintmax_t> {
    asked.push_back(folder);
    return 30'000;
  });
  bool unpacked = false;
  backup::test_hooks::set_restore_step_observer([&](std::string_view step, const fs::path&) {
    if (step == "unpacked") unpacked = true;
  });
  auto r = backup::restore_platform(p_, archive, kPassword);
  // Both hooks hold references to locals of this test. They are cleared before the first ASSERT,
  // which could otherwise leave the test early with hooks pointing at variables that no longer
  // exist.
  backup::test_hooks::set_free_bytes_probe({});
  backup::test_hooks::set_restore_step_observer({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  // The start and the end of the message are checked separately because the database size between
  // them depends on the file.
  EXPECT_TRUE(r.error().message.starts_with("디스크 공간이 부족해 복원할 수 없습니다 — 백업의 데이터베이스는 "))
      << r.error().message;
  EXPECT_TRUE(r.error().message.ends_with("남은 공간은 0.0 MB입니다. 공간을 비운 뒤 다시 시도하세요"))
      << r.error().message;
  EXPECT_EQ(asked, std::vector<fs::path>{dir_.path()});  // where the re-encrypted copy is written
  EXPECT_FALSE(unpacked);
  // Nothing changed: the live data, the session, no file left behind.
  EXPECT_EQ(count_named(p_.conn, "live"), 4);
  EXPECT_TRUE(p_.session.has_value());
  EXPECT_TRUE(leftovers(dir_.path()).empty());

  // With room enough the same archive restores.
  backup::test_hooks::set_free_bytes_probe([](const fs::path&) -> std::optional<std::uintmax_t> { return 1u << 30; });
  // Same archive, same platform, now with 1u << 30 = 1,073,741,824 bytes reported free. The
  // refusal above therefore came from the reported space and not from the archive.
  EXPECT_TRUE(backup::restore_platform(p_, archive, kPassword));
  backup::test_hooks::set_free_bytes_probe({});
  EXPECT_EQ(count_named(p_.conn, "old"), 10);
}

TEST_F(RestoreTest, FailedSwapPutsThePreviousDatabaseBack) {
  const fs::path archive = make_archive();
  change_live(3);
  // The rollback is reported in the log as well as in the returned error, so the test directs the
  // log to a file it can read. It is closed again before it is read.
  ASSERT_TRUE(log::set_file(dir_ / "logs" / "test.log"));
  backup::test_hooks::set_failing_swap_step("rename-in");
  auto r = backup::restore_platform(p_, archive, kPassword);
  // Cleared before the assertions, so that an early exit cannot leave the forced failure switched
  // on for later tests in this process.
  backup::test_hooks::set_failing_swap_step("");
  log::close_file();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_EQ(count_named(p_.conn, "live"), 3);
  EXPECT_TRUE(p_.session.has_value());
  EXPECT_TRUE(leftovers(dir_.path()).empty());
  EXPECT_NE(read_file(dir_ / "logs" / "test.log").find("복원 실패 — 원래 DB 로 되돌렸습니다: "), std::string::npos);
}

// Here the failure comes after the new file has taken the live name. The rollback has to remove
// that file again before the previous database can return, which a failure at the rename itself
// does not ask for.
TEST_F(RestoreTest, FailedOpenAfterTheRenameRollsBackToo) {
  const fs::path archive = make_archive();
  change_live(2);
  backup::test_hooks::set_failing_swap_step("open");
  auto r = backup::restore_platform(p_, archive, kPassword);
  backup::test_hooks::set_failing_swap_step("");
  ASSERT_FALSE(r);
  EXPECT_EQ(count_named(p_.conn, "live"), 2);
  EXPECT_TRUE(leftovers(dir_.path()).empty());
}

// ---- crash safety ----

// A child process runs a restore and stops dead at one step; the parent then
// starts "the next run": the recovery, then the usual open.
class RestoreCrashTest : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

// The parent prepares the files, the child runs the restore until SIGKILL ends it, and the parent
// then inspects what is on disk. SIGKILL cannot be caught, so no destructor, rollback or cleanup
// runs in the child, much as in a power cut for the process.
TEST_P(RestoreCrashTest, NextStartEndsWithOneHealthyDatabase) {
  const auto [step, restored_expected] = GetParam();
  TempDir dir;
  const fs::path db_path = dir / "corvilex.db";
  const auto key = test_key();
  fs::path archive;
  {
    // The block closes this connection before the fork. An SQLite connection must not be carried
    // into a child process, so the child opens its own.
    db::Db conn = open_migrated(db_path, key);
    // Enough data that the re-keying export takes a while.
    add_students(conn, 3000, "old", 2048);
    auto info = backup::create_backup(conn, dir.path(), kPassword, false, "2.2.0");
    ASSERT_TRUE(info) << info.error().message;
    archive = dir / "backups" / info->file_name;
    exec_sql(conn, "DELETE FROM student");
    add_students(conn, 7, "live");
  }

  // The child notes where it kills itself, outside the data folder, so that a
  // crash anywhere else cannot pass for the intended kill.
  const fs::path killed_at = dir.path().string() + ".killed-at";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string stop_at = step;
    // Captures the path by value because a detached thread may use it after this scope. The
    // temporary stream is destroyed at the end of its statement, so the note is flushed and closed
    // before the kill.
    const auto kill_here = [killed_at](const std::string& where) {
      std::ofstream(killed_at) << where;
      ::kill(::getpid(), SIGKILL);
    };
    // Most steps are killed right in the observer, on the thread that runs the restore. For
    // kill-during-rekey the observer must return so that the export can go on, and a second thread
    // does the killing.
    backup::test_hooks::set_restore_step_observer([stop_at, kill_here](std::string_view at, const fs::path& path) {
      if (stop_at == "kill-during-rekey" && at == "rekey") {
        // Killed while the export writes the incoming file.
        std::thread([path, kill_here] {
          for (;;) {
            std::error_code ec;
            // Polls without pause until the file passes 64 * 1024 = 65,536 bytes, so the kill
            // lands in a partly written file. On an error file_size returns the largest possible
            // value, which would pass the comparison; !ec rules that out while the file does not
            // exist yet.
            if (fs::file_size(path, ec) > 64 * 1024 && !ec) kill_here("kill-during-rekey");
          }
        }).detach();
      } else if (at == stop_at) {
        kill_here(stop_at);
      }
    });
    Platform p;
    p.data_dir = dir.path();
    p.db_path = db_path;
    p.db_key = test_key();
    auto conn = db::open_database(db_path, p.db_key);
    // _exit skips exit handlers and static destructors, which in a forked child would act on state
    // copied from the test runner. Code 2 means that the database could not be opened.
    if (!conn) ::_exit(2);
    p.conn = std::move(*conn);
    p.session = SessionUser{1, "admin", std::nullopt, Role::Admin, false};
    (void)backup::restore_platform(p, archive, kPassword);
    ::_exit(3);  // the step was never reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
  ASSERT_EQ(WTERMSIG(status), SIGKILL) << "child died of signal " << WTERMSIG(status);
  std::string where;
  std::ifstream(killed_at) >> where;
  // The note lies beside the temporary folder, not in it, so it has to be removed by hand.
  fs::remove(killed_at);
  ASSERT_EQ(where, step);
  // The unpacked database never was a file.
  EXPECT_EQ(plain_databases(dir.path()), std::vector<std::string>{});

  // Recovery must come before the open: a kill between moving the old file aside and renaming the
  // new one in leaves nothing under the live name.
  ASSERT_TRUE(backup::recover_interrupted_restore(db_path, key));
  auto conn = db::open_database(db_path, key);
  ASSERT_TRUE(conn) << conn.error().message;
  EXPECT_EQ(query_text(*conn, "PRAGMA quick_check"), "ok");
  if (restored_expected) {
    EXPECT_EQ(count_named(*conn, "old"), 3000);
    EXPECT_EQ(count_named(*conn, "live"), 0);
    EXPECT_EQ(names_with(dir.path(), ".pre-restore-").size(), 1u);
  } else {
    EXPECT_EQ(count_named(*conn, "live"), 7);
    EXPECT_EQ(count_named(*conn, "old"), 0);
    EXPECT_TRUE(names_with(dir.path(), ".pre-restore-").empty());
  }
  EXPECT_TRUE(leftovers(dir.path()).empty());
  // A file set aside as broken would mean that recovery took one of these ordinary interruptions
  // for damage.
  EXPECT_TRUE(names_with(dir.path(), ".broken-").empty());
}

// The expected result flips between moved-aside and renamed-in. Up to there the next start must
// return to the seven live students; once the new file has the live name, the 3,000 restored ones
// stay.
INSTANTIATE_TEST_SUITE_P(Steps, RestoreCrashTest,
                         ::testing::Values(std::pair{"unpacked", false}, std::pair{"kill-during-rekey", false},
                                           std::pair{"rekeyed", false}, std::pair{"prepared", false},
                                           std::pair{"moved-aside", false}, std::pair{"renamed-in", true},
                                           std::pair{"opened", true}, std::pair{"kept", true}),
                         [](const auto& info) {
                           // Test names may not contain a dash, so kill-during-rekey becomes
                           // kill_during_rekey.
                           std::string name = info.param.first;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// ---- start-up recovery ----

class RecoveryTest : public ::testing::Test {
 protected:
  fs::path db() const { return dir_ / "corvilex.db"; }
  // Appends to the file name itself, giving for example corvilex.db.restoring-20250314-093005.
  // Joining with / would make a path below the database file instead.
  fs::path marked(const std::string& suffix) const { return fs::path(db().string() + suffix); }
  std::int64_t live_count(const std::string& prefix) {
    // The member function db() does not get in the way here: a name in front of :: is looked up
    // without regard to functions, so db:: still means the namespace.
    auto conn = db::open_database(db(), key_);
    EXPECT_TRUE(conn) << conn.error().message;
    // -1 cannot equal a real count, so a database that does not open also fails the caller's
    // comparison.
    return conn ? count_named(*conn, prefix) : -1;
  }
  TempDir dir_;
  keystore::DbKey key_ = test_key();
};

TEST_F(RecoveryTest, NoMarkersChangesNothing) {
  make_db(db(), key_, 2, "live");
  // A marker of a finished restore, with content that is no database. Recovery has to leave it
  // alone.
  write_file(dir_ / "corvilex.db.pre-restore-20250101-000000", "kept");
  const auto before = folder_names(dir_.path());
  ASSERT_TRUE(backup::recover_interrupted_restore(db(), key_));
  EXPECT_EQ(folder_names(dir_.path()), before);
}

TEST_F(RecoveryTest, IncomingFilesAndPlainLeftoversAreDeleted) {
  make_db(db(), key_, 2, "live");
  write_file(marked(".incoming-20250314-093005"), "partial");
  write_file(marked(".incoming-20250314-093005-wal"), "wal");
  fs::create_directories(dir_ / "backups");
  write_file(dir_ / "backups" / ".restore-20250314-093005.db", "plain");
  write_file(dir_ / "backups" / ".export-20250314-093005.db", "plain");
  write_file(dir_ / "backups" / ".export-20250314-093005.db-journal", "plain");
  // A finished archive with the same time stamp as the leftovers. It must stay, so the stamp alone
  // cannot decide what is deleted.
  write_file(dir_ / "backups" / "corvilex-backup-20250314-093005.zip", "zip");
  ASSERT_TRUE(backup::recover_interrupted_restore(db(), key_));
  EXPECT_EQ(folder_names(dir_.path()), (std::vector<std::string>{"backups", "corvilex.db"}));
  EXPECT_EQ(folder_names(dir_ / "backups"), (std::vector<std::string>{"corvilex-backup-20250314-093005.zip"}));
}

class KilledBackup : public RecoveryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledBackup, LeavesNoPlainDatabaseAndItsTemporaryArchiveGoesAtTheNextStart) {
  const std::string kill_at = GetParam();
  {
    db::Db conn = open_migrated(db(), key_);
    // Enough data, and data that does not compress away, that writing the
    // archive takes a while.
    add_students(conn, 3000, "live", 16);
    // randomblob runs for each row and its hex form is 2,048 characters, about 6 million in all.
    // Hex carries 4 bits a character, so compression can at best halve that, far above the 16 KiB
    // at which the watcher kills.
    exec_sql(conn, "UPDATE student SET notes = hex(randomblob(1024))");
  }
  const fs::path archives = dir_ / "backups";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (kill_at == "exported") {
      // Killed with the whole plain copy made, before the archive is begun.
      backup::test_hooks::set_restore_step_observer([](std::string_view step, const fs::path&) {
        if (step == "exported") ::kill(::getpid(), SIGKILL);
      });
    } else {
      // Killed while the zip library writes the archive under its temporary name.
      std::thread([archives] {
        for (;;) {
          std::error_code ec;
          for (const auto& e : fs::directory_iterator(archives, ec)) {
            const std::string name = e.path().filename().string();
            // The dot after zip picks out a name still carrying a temporary ending; a finished
            // archive ends in .zip and does not match. As file_size returns a huge value on
            // failure, !ec is needed for a file that vanishes in between.
            if (name.find(".zip.") != std::string::npos && fs::file_size(e.path(), ec) > 16 * 1024 && !ec)
              ::kill(::getpid(), SIGKILL);
          }
        }
      }).detach();
    }
    auto conn = db::open_database(db(), key_);
    if (!conn) ::_exit(2);
    (void)backup::create_backup(*conn, dir_.path(), kPassword, false, "2.2.0");
    ::_exit(3);  // the backup was finished before the kill
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
  ASSERT_EQ(WTERMSIG(status), SIGKILL);
  // Checked before recovery, which deletes plain leftovers and would hide one.
  EXPECT_EQ(plain_databases(dir_.path()), std::vector<std::string>{});
  const auto partial = names_with(archives, ".zip.");
  if (kill_at == "exported") {
    EXPECT_EQ(partial, std::vector<std::string>{});
  } else {
    ASSERT_EQ(partial.size(), 1u) << ::testing::PrintToString(folder_names(archives));
    EXPECT_TRUE(partial[0].starts_with("corvilex-backup-")) << partial[0];
  }
  // An archive of an earlier backup and an unrelated file stay.
  write_file(archives / "corvilex-backup-20250314-093005.zip", "zip");
  // Also contains ".zip.", so recovery cannot go by that part of the name alone when it removes
  // temporary archives.
  write_file(archives / "notes.zip.txt", "mine");

  ASSERT_TRUE(backup::recover_interrupted_restore(db(), key_));
  EXPECT_EQ(folder_names(archives),
            (std::vector<std::string>{"corvilex-backup-20250314-093005.zip", "notes.zip.txt"}));
  EXPECT_EQ(live_count("live"), 3000);
  EXPECT_EQ(plain_databases(dir_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(KillPoints, KilledBackup, ::testing::Values("exported", "writing-archive"),
                         [](const auto& info) { return std::string(info.param) == "exported" ? "AfterTheExport"
                                                                                             : "WhileTheArchiveIsWritten"; });

// Both files exist and the one under the live name is healthy, so the restore counts as done: the
// older one keeps its time stamp and only its marker changes from restoring to pre-restore.
TEST_F(RecoveryTest, HealthyRestoredDatabaseIsKept) {
  make_db(db(), key_, 2, "new");
  make_db(marked(".restoring-20250314-093005"), key_, 3, "old");
  ASSERT_TRUE(backup::recover_interrupted_restore(db(), key_));
  EXPECT_EQ(live_count("new"), 2);
  EXPECT_TRUE(fs::exists(marked(".pre-restore-20250314-093005")));
  EXPECT_TRUE(names_with(dir_.path(), ".restoring-").empty());
}

TEST_F(RecoveryTest, MissingDatabaseGetsTheRestoringOneBack) {
  make_db(marked(".restoring-20250314-093005"), key_, 3, "old");
  write_file(marked(".restoring-20250314-093005-shm"), std::string(32768, '\0'));
  ASSERT_TRUE(backup::recover_interrupted_restore(db(), key_));
  // The side file may have moved along with its database or be gone, but it must not exist under
  // both names.
  EXPECT_FALSE(fs::exists(marked("-shm")) && fs::exists(marked(".restoring-20250314-093005-shm")));
  EXPECT_EQ(live_count("old"), 3);
  EXPECT_TRUE(names_with(dir_.path(), ".broken-").empty());
  EXPECT_TRUE(names_with(dir_.path(), ".restoring-").empty());
}

TEST_F(RecoveryTest, UnhealthyDatabaseIsSetAsideAndTheNewestRestoringOnePutBack) {
  // Three ways to fail the health check: bytes that are no database, a database under another key,
  // and one that opens with the right key but lacks the student table.
  const std::vector<std::pair<std::string, std::function<void()>>> unhealthy = {
      {"garbage", [&] { write_file(db(), std::string(8192, 'g')); }},
      {"other key", [&] { make_db(db(), test_key(0x33), 1, "x"); }},
      {"no student table",
       [&] {
         auto conn = db::open_database(db(), key_);
         ASSERT_TRUE(conn);
         exec_sql(*conn, "CREATE TABLE other (id INTEGER)");
       }},
  };
  for (const auto& [label, make_unhealthy] : unhealthy) {
    SCOPED_TRACE(label);
    // Empties the folder so that the files set aside for one label are not counted for the next.
    for (const auto& name : folder_names(dir_.path())) fs::remove_all(dir_ / name);
    make_unhealthy();
    make_db(marked(".restoring-20250101-120000"), key_, 1, "older");
    make_db(marked(".restoring-20250314-093005"), key_, 4, "newest");
    // Has no main file, so it must be neither chosen nor renamed; the last check finds it where it
    // was.
    write_file(marked(".restoring-20240101-000000-wal"), "stray side file without its main file");
    ASSERT_TRUE(backup::recover_interrupted_restore(db(), key_));
    EXPECT_EQ(live_count("newest"), 4);
    EXPECT_EQ(names_with(dir_.path(), ".broken-").size(), 1u);
    // The stamps decide: 20250314-093005 is later than 20250101-120000, so that one goes back into
    // use and the earlier one is kept under the pre-restore marker.
    EXPECT_TRUE(fs::exists(marked(".pre-restore-20250101-120000")));
    EXPECT_EQ(names_with(dir_.path(), ".restoring-"), std::vector<std::string>{"corvilex.db.restoring-20240101-000000-wal"});
  }
}

// The later stamp is written first, so the expected list also proves the sorting. The -wal and
// -journal files and the one with another marker must be left out; the content "x" shows that
// listing goes by name alone.
TEST_F(RecoveryTest, ListsOnlyMainFilesInOrder) {
  for (const char* s : {".restoring-20250314-093005", ".restoring-20250101-120000", ".restoring-20250101-120000-wal",
                        ".restoring-20250101-120000-journal", ".incoming-20250101-120000"}) {
    write_file(marked(s), "x");
  }
  auto listed = backup::list_marked_files(db(), ".restoring-");
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (std::vector<fs::path>{marked(".restoring-20250101-120000"), marked(".restoring-20250314-093005")}));
}

}  // namespace
}  // namespace corvilex::test
