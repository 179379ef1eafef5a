// The backup commands through the real dispatcher on a real encrypted database.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "command_test_support.hpp"
#include "shell/folder_opener.hpp"

namespace corvilex::test {
namespace {

namespace fs = std::filesystem;
using host::dispatch::Json;

// Runs the backup commands against a real database and real files in the test's directory. Tests
// sign in with a role, send JSON through the dispatcher, and then check the answer together with
// the student rows, the audit log or the files on disk. A backup password has to be set before a
// backup can be created, and a successful restore ends the session. Opening a folder goes through
// a replaceable opener, so that test records the paths instead of starting anything on the
// desktop.
class BackupCommandsTest : public CommandFixture {
 protected:
  // The name goes into the SQL text as it is, so it must not contain a single quote.
  void add_student(const std::string& name) {
    exec("INSERT INTO student (school_year, grade, name, gender) VALUES (2027, 1, '" + name + "', 'M')");
  }
  // Answers the newest backup row of that action as "username|target_id|detail", with "-" for
  // NULL, such as "admin|-|-". An empty string means that there is no such row.
  std::string audit_of(const std::string& action) {
    std::string out;
    with_platform([&](Platform& p) {
      auto st = p.conn.prepare(
          "SELECT COALESCE(username, '-') || '|' || COALESCE(target_id, '-') || '|' || COALESCE(detail, '-') "
          "FROM audit_log WHERE action = ?1 AND target = 'backup' ORDER BY id DESC LIMIT 1");
      ASSERT_TRUE(st);
      st->bind(1, action);
      auto row = st->step();
      // The first test is for a step that failed, the second for one that found no row.
      if (row && *row) out = st->text(0);
    });
    return out;
  }
};

TEST_F(BackupCommandsTest, AdministratorsOnly) {
  for (const char* command :
       {"backup_create", "backup_list", "backup_kept_copies", "backup_set_password", "backup_restore"}) {
    SCOPED_TRACE(command);
    // Carries the arguments of all five commands, because a missing argument is refused before the
    // body and would hide the role refusal.
    const std::string args = R"({"password":"12345678","path":"/nowhere.zip"})";
    // The previous round left a user signed in, so each round starts by signing out.
    sign_out();
    EXPECT_EQ(call(command, args).json, R"({"code":"Unauthorized","message":"로그인이 필요합니다"})");
    sign_in(Role::User);
    EXPECT_EQ(call(command, args).json, R"({"code":"Forbidden","message":"관리자 권한이 필요합니다"})");
  }
}

TEST_F(BackupCommandsTest, CreateNeedsAPasswordAndTouchesNoFileWithout) {
  sign_in(Role::Admin);
  const auto r = call("backup_create");
  EXPECT_FALSE(r.ok);
  // The raw string needs the delimiter j because the message itself contains a closing bracket
  // followed by a quote.
  EXPECT_EQ(r.json, R"j({"code":"Validation","message":"백업 비밀번호를 먼저 설정하세요 (설정 › 백업)"})j");
  EXPECT_FALSE(fs::exists(dir_.path() / "backups"));
  EXPECT_EQ(ok("backup_list"), "[]");
  // Listing must not create the folder either; a missing one reads as an empty list.
  EXPECT_FALSE(fs::exists(dir_.path() / "backups"));
}

TEST_F(BackupCommandsTest, PasswordRuleAndAudit) {
  sign_in(Role::Admin);
  EXPECT_EQ(call("backup_set_password", R"({"password":"1234567"})").json,
            R"({"code":"Validation","message":"백업 비밀번호는 8자 이상"})");
  EXPECT_EQ(call("backup_set_password", R"({"password":"abcd\u0000efgh"})").json,
            R"({"code":"Validation","message":"백업 비밀번호는 8자 이상"})");
  EXPECT_EQ(audit_of("SET_BACKUP_PASSWORD"), "");
  // Eight Hangul syllables, exactly the minimum.
  EXPECT_EQ(ok("backup_set_password", R"({"password":"가나다라마바사아"})"), "null");
  // Target and detail are both NULL, so the row shows who set the password and nothing of the
  // password.
  EXPECT_EQ(audit_of("SET_BACKUP_PASSWORD"), "admin|-|-");
  EXPECT_EQ(ok_json("settings_get")["backupPasswordSet"], true);
  // A missing argument is refused before the body, as plain text.
  const auto r = call("backup_set_password", "{}");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(Json::parse(r.json).is_string());
}

TEST_F(BackupCommandsTest, CreateListsAndRestoresRoundTrip) {
  sign_in(Role::Admin);
  add_student("이전학생");
  ok("backup_set_password", R"({"password":"backup-pass"})");
  const Json info = ok_json("backup_create");
  std::vector<std::string> keys;
  for (const auto& [k, v] : info.items()) keys.push_back(k);
  // Comparing vectors pins the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"fileName", "path", "sizeBytes", "createdAt", "auto"}));
  const std::string file_name = info["fileName"];
  EXPECT_EQ(info["auto"], false);
  EXPECT_EQ(audit_of("CREATE"), "admin|" + file_name + "|-");

  const Json list = ok_json("backup_list");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["fileName"], file_name);
  EXPECT_EQ(list[0]["path"], info["path"]);
  EXPECT_EQ(list[0]["sizeBytes"], info["sizeBytes"]);

  // The data now differs from the archive, so the student's name tells which database is in place
  // after each restore attempt.
  exec("DELETE FROM student");
  add_student("새학생");
  const std::string path = info["path"];
  EXPECT_EQ(call("backup_restore", Json{{"path", path}, {"password", "wrong-pass"}}.dump()).json,
            R"({"code":"Validation","message":"백업 비밀번호가 맞지 않습니다"})");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student WHERE name = '새학생'"), 1);

  EXPECT_EQ(ok("backup_restore", Json{{"path", path}, {"password", "backup-pass"}}.dump()), "null");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student WHERE name = '이전학생'"), 1);
  // The newer student is gone, so a restore replaces the data and does not merge it.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student WHERE name = '새학생'"), 0);
  // The archive was made before this row existed, so the row must have been written to the
  // restored database. It still names admin, although the restore ends that session.
  EXPECT_EQ(audit_of("RESTORE"), "admin|" + path + "|by admin");
  // Signed out: the next command needs a new sign-in.
  EXPECT_EQ(call("backup_list").json, R"({"code":"Unauthorized","message":"로그인이 필요합니다"})");
}

TEST_F(BackupCommandsTest, KeptCopiesListsTheRestoresCopiesNewestFirst) {
  sign_in(Role::Admin);
  EXPECT_EQ(ok("backup_kept_copies"), "[]");
  const fs::path older = dir_.path() / "corvilex.db.pre-restore-20260301-101500";
  const fs::path newer = dir_.path() / "corvilex.db.pre-restore-20260402-090000";
  // The differing sizes, 10 and 20 bytes, tie each listed entry to its file.
  for (const auto& [path, bytes] : {std::pair{older, 10}, std::pair{newer, 20}}) {
    std::ofstream(path) << std::string(bytes, 'x');
  }
  // Side files, other marks and archives are not copies.
  std::ofstream(dir_.path() / "corvilex.db.pre-restore-20260402-090000-wal") << "w";
  std::ofstream(dir_.path() / "corvilex.db.broken-20260101-000000") << "b";
  // Puts the file time 30 days back. The stamps in the names give the same order, so the newer
  // copy comes first by either.
  fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  const Json list = Json::parse(ok("backup_kept_copies"));
  // Asserted because indexing a const Json array past its end is not checked.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["fileName"], "corvilex.db.pre-restore-20260402-090000");
  EXPECT_EQ(list[0]["path"], newer.string());
  EXPECT_EQ(list[0]["sizeBytes"], 20);
  EXPECT_EQ(list[1]["fileName"], "corvilex.db.pre-restore-20260301-101500");
  EXPECT_EQ(list[1]["sizeBytes"], 10);
  // Comparing as text orders by time because the stamps have a fixed width: 19 characters, as in
  // "2026-03-01 10:15:00".
  EXPECT_LT(list[1]["createdAt"].get<std::string>(), list[0]["createdAt"].get<std::string>());
  EXPECT_EQ(list[0]["createdAt"].get<std::string>().size(), 19u);
  EXPECT_EQ(list[0]["auto"], false);
}

TEST_F(BackupCommandsTest, RestoreOfAMissingFile) {
  sign_in(Role::Admin);
  const std::string missing = (dir_.path() / "gone.zip").string();
  // The missing file is reported even though "x" is no valid backup password.
  EXPECT_EQ(call("backup_restore", Json{{"path", missing}, {"password", "x"}}.dump()).json,
            R"({"code":"NotFound","message":"백업 파일이 없습니다"})");
}

// Stands in for the desktop's opener. It is handed over to the host, so it writes to a vector
// owned by the test, and that vector must outlive it. When refusing, it returns the error before
// recording anything.
class RecordingOpener final : public host::FolderOpener {
 public:
  explicit RecordingOpener(std::vector<fs::path>& opened, bool refuse = false) : opened_(opened), refuse_(refuse) {}
  std::expected<void, std::string> open(const fs::path& folder) override {
    if (refuse_) return std::unexpected(std::string("no handler"));
    opened_.push_back(folder);
    return {};
  }

 private:
  std::vector<fs::path>& opened_;
  bool refuse_;
};

TEST_F(BackupCommandsTest, OpenFolderChecksThePathAndNeedsASessionButNoLock) {
  std::vector<fs::path> opened;
  host::set_folder_opener(std::make_unique<RecordingOpener>(opened));
  const fs::path folder = dir_.path() / "out";
  fs::create_directories(folder);
  std::ofstream(dir_.path() / "file.txt") << "x";
  // The link leads to a real folder and is refused below all the same, so the check must look at
  // the link itself and not follow it.
  fs::create_directory_symlink(folder, dir_.path() / "link");

  auto open = [&](const std::string& path) { return call("open_folder", Json{{"path", path}}.dump()); };
  // Nobody signed in, or a session that must change its password first: refused.
  const std::string login_required = Json{{"code", "Unauthorized"}, {"message", "로그인이 필요합니다"}}.dump();
  EXPECT_EQ(open(folder.string()).json, login_required);
  // The last field marks a session that must change its password; even an administrator then gets
  // the same answer as nobody.
  with_platform([](Platform& p) { p.session = SessionUser{1, "admin", std::nullopt, Role::Admin, true}; });
  EXPECT_EQ(open(folder.string()).json, login_required);
  sign_out();
  EXPECT_TRUE(opened.empty());
  sign_in(Role::User);
  for (const std::string bad : {(dir_.path() / "file.txt").string(), (dir_.path() / "missing").string(),
                                (dir_.path() / "link").string(), std::string("out"), std::string("")}) {
    SCOPED_TRACE(bad);
    const auto r = open(bad);
    EXPECT_FALSE(r.ok);
    // Path refusals are a plain JSON string, not an object with code and message.
    EXPECT_EQ(r.json, Json("폴더가 아닙니다: " + bad).dump());
  }
  EXPECT_TRUE(opened.empty());

  // Answers while someone holds the platform lock (here: this very thread).
  with_platform([&](Platform&) {
    const auto r = open(folder.string());
    EXPECT_TRUE(r.ok) << r.json;
    EXPECT_EQ(r.json, "null");
  });
  // Exactly one entry, the path as it was sent.
  EXPECT_EQ(opened, std::vector<fs::path>{folder});

  host::set_folder_opener(std::make_unique<RecordingOpener>(opened, true));
  EXPECT_EQ(open(folder.string()).json, Json("폴더를 열지 못했습니다: no handler").dump());
  // Removes the opener before the vector it refers to goes out of scope.
  host::set_folder_opener(nullptr);
}

}  // namespace
}  // namespace corvilex::test
