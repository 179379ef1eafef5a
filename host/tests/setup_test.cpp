// The setup sequence on real data folders: first and later starts, and the
// start-up errors that system_info then reports.
#include <gtest/gtest.h>

#include <fstream>

#include "../../core/tests/support/ed25519_signer.hpp"
#include "command_test_support.hpp"
#include "corvilex/accounts/auth.hpp"
#include "corvilex/build_settings.hpp"
#include "corvilex/connection.hpp"
#include "corvilex/log.hpp"
#include "corvilex/settings.hpp"
#include "corvilex/users.hpp"
#include "dispatch/table.hpp"
#include "setup.hpp"

using namespace corvilex;
using corvilex::host::dispatch::Json;

namespace {

// Runs the host's setup on folders under a temporary directory and checks what it leaves in a
// state slot: an app state after success, or a start-up error text after failure. Each test
// adjusts a config, starts into a new slot and then sends commands to that slot through the
// command table, so replies are checked as the page would get them. Tests that reopen or alter a
// folder first let go of the slot that used it, because a live state keeps the database open.
// Several tests loop over a table of cases and give each case its own folder or a newly broken
// one.
class Setup : public ::testing::Test {
 protected:
  // Takes the built-in config and replaces only the support key with the public key of this
  // fixture's signer. The signer lives as long as the fixture, so repeated starts within one test
  // see the same key.
  host::SetupConfig config() {
    host::SetupConfig c = host::build_setup_config();
    c.support_key_text = signer_.public_key_text();
    return c;
  }

  // Runs setup into a new slot; answers the slot.
  std::shared_ptr<host::dispatch::StateSlot> start(const Result<std::filesystem::path>& dir,
                                                   const host::SetupConfig& c) {
    auto slot = std::make_shared<host::dispatch::StateSlot>();
    // Setup answers nullopt whether it succeeds or fails; a failure shows only in the slot. Each
    // start in these tests checks this too.
    EXPECT_EQ(host::setup_platform(dir, *slot, c), std::nullopt);
    return slot;
  }
  host::CommandReply call(const std::shared_ptr<host::dispatch::StateSlot>& slot, std::string_view command,
                          std::string_view args = "{}") {
    return host::dispatch::command_table().invoke(*slot, command, args);
  }
  // Needs a slot with an app state, so callers assert that first. The platform lock is held while
  // counting and released on return, before the next command needs it.
  std::int64_t users(const std::shared_ptr<host::dispatch::StateSlot>& slot) {
    auto guard = slot->try_app_state()->lock_platform();
    return count_users((*guard)->conn).value();
  }

  // The test framework makes a new fixture for each test, so folders and keys are not shared
  // between tests. Slots local to a test body are gone before this directory object is destroyed.
  test::CommandTempDir dir_;
  test_support::Ed25519Signer signer_;
};

}  // namespace

TEST_F(Setup, FirstStartCreatesEverythingAndALaterStartNothing) {
  // The test does not create this subfolder, so the first start has to make it along with the key
  // file and the database.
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
  // The schema version is written out as a number, so raising it in the program means changing
  // this line as well.
  EXPECT_EQ(Json::parse(sys.json)["db"]["schemaVersion"], 3);

  // The state goes away (as at the end of the process); a second start keeps the data.
  slot.reset();
  auto again = start(data, config());
  ASSERT_NE(again->try_app_state(), nullptr);
  // A count of 2 here would mean the second start had added its first user again instead of
  // finding the stored one.
  EXPECT_EQ(users(again), 1);
  const Json j2 = Json::parse(call(again, "auth_recovery_info").json);
  EXPECT_EQ(j2["installId"], install_id);
  // Logging in with the initial password shows that the second start left the account usable. The
  // password is pasted into the JSON text unescaped, so it must not contain a quote or a
  // backslash.
  const Json audit = Json::parse(call(again, "auth_login", R"({"username":"admin","password":")" +
                                                              std::string(build::kInitialAdminPassword) + "\"}")
                                     .json);
  EXPECT_EQ(audit["username"], "admin");
}

TEST_F(Setup, WithoutASupportKeyCodesAreUnavailable) {
  host::SetupConfig c = config();
  // Text of nothing but white space counts as no key: the program starts and only the support
  // codes are off. Other text that is not a valid key stops the start, as the next test shows.
  c.support_key_text = " \n ";
  auto slot = start(dir_.path(), c);
  ASSERT_NE(slot->try_app_state(), nullptr);
  EXPECT_FALSE(Json::parse(call(slot, "auth_recovery_info").json)["supportCodeAvailable"].get<bool>());
}

TEST_F(Setup, FailuresBecomeTheStartUpErrorThatSystemInfoReports) {
  // prepare changes the disk before the start and configure changes the config. The message is
  // compared by its beginning only, because some texts end in details from the system; cause is
  // the expected causeCode.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;
    std::function<void(host::SetupConfig&)> configure;
    std::string text_prefix;
    const char* cause = nullptr;
  };
  // The two bad support keys fail at different steps: "not base64!" cannot be decoded, while
  // "AAAA" decodes to 3 bytes and is then refused for its length, hence the 3 in the message.
  const Case cases[] = {
      {"wrong key file",
       [](const std::filesystem::path& d) {
         // The folder must exist before the stream opens, since a stream creates a file but not
         // its parent folders.
         std::filesystem::create_directories(d);
         std::ofstream(d / "dbkey.bin", std::ios::binary) << "not a sealed key at all, just bytes";
       },
       [](host::SetupConfig&) {}, "플랫폼 초기화 실패: DPAPI unprotect 실패 (다른 PC 의 키 파일?): ", "Crypto"},
      {"support key text that does not decode", [](const std::filesystem::path&) {},
       [](host::SetupConfig& c) { c.support_key_text = "not base64!"; }, "플랫폼 초기화 실패: 공개키 base64 디코딩 실패",
       "Validation"},
      {"support key of the wrong length", [](const std::filesystem::path&) {},
       [](host::SetupConfig& c) { c.support_key_text = "AAAA"; }, "플랫폼 초기화 실패: 공개키 길이 오류: 3 바이트",
       "Validation"},
      {"a file where the data folder should be",
       [](const std::filesystem::path& d) {
         // Only the parent is created. The file then takes the data folder's own name, so the
         // folder cannot be made there.
         std::filesystem::create_directories(d.parent_path());
         std::ofstream(d) << "x";
       },
       [](host::SetupConfig&) {}, "플랫폼 초기화 실패: ", "Io"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The extra level, case0, case1 and so on, keeps a file planted by one case out of the next
    // one's way.
    const auto data = dir_.path() / ("case" + std::to_string(n++)) / "kr.corvilex.app";
    c.prepare(data);
    // The config is built again for each case, so a broken support key does not carry over.
    host::SetupConfig cfg = config();
    c.configure(cfg);
    auto slot = start(data, cfg);
    EXPECT_EQ(slot->try_app_state(), nullptr) << c.name;
    ASSERT_TRUE(slot->try_startup_error()) << c.name;
    const std::string& text = *slot->try_startup_error();
    EXPECT_TRUE(text.starts_with(c.text_prefix)) << c.name << ": " << text;

    const auto sys = call(slot, "system_info");
    EXPECT_FALSE(sys.ok);
    // The code stays Internal; the failing step's kind rides beside it.
    EXPECT_EQ(Json::parse(sys.json), (Json{{"code", "Internal"}, {"message", text}, {"causeCode", c.cause}})) << c.name;
    // Without a state, other commands answer a plain JSON string, while system_info answers an
    // object with a code.
    const auto other = call(slot, "auth_me");
    EXPECT_FALSE(other.ok);
    EXPECT_TRUE(Json::parse(other.json).is_string()) << other.json;
  }
}

TEST_F(Setup, UnresolvableDataFolder) {
  // The folder lookup itself has failed here, so setup gets an error in place of a path. The
  // message has its own prefix, and the comparison of the whole object below shows that no
  // causeCode is added, although the error has a kind.
  auto slot = start(std::unexpected(PlatformError{"unknown path", ErrorKind::Io}), config());
  EXPECT_EQ(slot->try_startup_error(), "데이터 폴더 결정 실패: unknown path");
  EXPECT_EQ(Json::parse(call(slot, "system_info").json), (Json{{"code", "Internal"}, {"message", "데이터 폴더 결정 실패: unknown path"}}));
}

namespace {

// Without the backup thread, which would keep the state (and the database) open.
host::SetupConfig without_scheduler(host::SetupConfig c) {
  c.start_scheduler = false;
  return c;
}

void overwrite(const std::filesystem::path& file, std::uintmax_t at, const std::string& bytes) {
  // Opening for both reading and writing keeps the rest of the file; opening for writing alone
  // would empty it first.
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(Setup, DamagedDatabaseFilesAreToldApartFromAWrongKey) {
  namespace fs = std::filesystem;
  // original is the healthy folder that each case copies; foreign is a second installation with a
  // key of its own.
  const auto original = dir_.path() / "original";
  const auto foreign = dir_.path() / "foreign";
  // The files as the program leaves them when it ends: the connection is never
  // closed, so the pages written since the start are still in the log.
  const auto unclosed = dir_.path() / "unclosed";
  std::int64_t index_page = 0;
  {
    auto slot = start(original, without_scheduler(config()));
    auto guard = slot->try_app_state()->lock_platform();
    // SQLite numbers pages from 1, so page N begins at (N - 1) * 4096. A root page of 5 would put
    // the overwrite below at 4 * 4096 + 40 = 16424.
    auto st = (*guard)->conn.prepare("SELECT rootpage FROM sqlite_master WHERE name = 'idx_audit_occurred'");
    ASSERT_TRUE(st && st->step().value_or(false));
    index_page = st->int64(0);
    // The copy is made while the connection is still open, so it includes the log. When the block
    // ends, SQLite moves the log into original's database file as the last connection closes.
    fs::copy(original, unclosed, fs::copy_options::recursive);
  }
  // Proves that the copied log really holds pages; otherwise the case that relies on it would only
  // repeat the plain zeroed page.
  ASSERT_GT(fs::file_size(unclosed / "corvilex.db-wal"), 4u * 4096u);
  start(foreign, without_scheduler(config())).reset();
  const auto db_size = fs::file_size(original / "corvilex.db");
  // The cases need at least four pages: the overwrite at 3 * 4096 + 200 = 12488 falls in the
  // fourth, and cutting 1000 bytes off the end must leave the first page whole.
  ASSERT_GE(db_size, 4u * 4096u);
  // Page 1 holds the schema, so an index root below 2 would mean the query had found no usable
  // page.
  ASSERT_GE(index_page, 2);
  const std::string damaged =
      "플랫폼 초기화 실패: 데이터베이스 파일(corvilex.db)이 손상되었습니다 — 백업에서 복원해야 합니다. 프로그램을 닫고 "
      "데이터 폴더의 corvilex.db 를 다른 이름으로 바꾼 뒤 다시 켜면 빈 데이터베이스로 시작하고, 그 화면에서 백업 파일로 "
      "복원할 수 있습니다";
  const std::string wrong_key = "플랫폼 초기화 실패: DB 키가 맞지 않습니다 (다른 PC 의 파일이거나 키 파일이 바뀜)";
  const std::string either =
      "플랫폼 초기화 실패: 데이터베이스 파일(corvilex.db)을 열 수 없습니다 — 파일이 손상되었으면 백업에서 복원해야 "
      "합니다. 프로그램을 닫고 데이터 폴더의 corvilex.db 를 다른 이름으로 바꾼 뒤 다시 켜면 빈 데이터베이스로 시작하고, "
      "그 화면에서 백업 파일로 복원할 수 있습니다. 손상이 아니라면 DB 키가 맞지 않습니다 (다른 PC 의 파일이거나 키 "
      "파일이 바뀜)";
  // Replaces the database but leaves the key file, so the folder holds an intact file that its key
  // cannot open.
  const auto foreign_db = [&](const fs::path& db) {
    fs::copy_file(foreign / "corvilex.db", db, fs::copy_options::overwrite_existing);
  };

  struct Case {
    const char* name;
    std::function<void(const fs::path& db)> harm;
    std::string text;
  };
  const Case cases[] = {
      // The five kinds of damage: the first page, its salt, a later page, the
      // file's end, an index.
      {"first page zeroed", [](const fs::path& db) { overwrite(db, 0, std::string(4096, '\0')); }, damaged},
      {"first page zeroed, the other pages in the log",
       [&](const fs::path& db) {
         // The three files are copied as a set, because a log belongs to the database it was
         // written for. The first page is zeroed afterwards, or the copy would undo the damage.
         for (const char* name : {"corvilex.db", "corvilex.db-wal", "corvilex.db-shm"}) {
           fs::copy_file(unclosed / name, db.parent_path() / name, fs::copy_options::overwrite_existing);
         }
         overwrite(db, 0, std::string(4096, '\0'));
       },
       damaged},
      {"salt zeroed", [](const fs::path& db) { overwrite(db, 0, std::string(16, '\0')); }, damaged},
      {"a later page overwritten", [](const fs::path& db) { overwrite(db, 3 * 4096 + 200, std::string(64, 'X')); },
       damaged},
      {"cut inside a later page", [&](const fs::path& db) { fs::resize_file(db, db_size - 1000); }, damaged},
      {"an index page overwritten",
       [&](const fs::path& db) { overwrite(db, (index_page - 1) * 4096 + 40, std::string(64, 'X')); }, damaged},
      // More of the same kinds.
      {"salt overwritten", [](const fs::path& db) { overwrite(db, 0, "0123456789abcdef"); }, damaged},
      {"first sector overwritten", [](const fs::path& db) { overwrite(db, 0, std::string(512, 'X')); }, damaged},
      {"first page overwritten after the salt", [](const fs::path& db) { overwrite(db, 100, std::string(64, 'X')); },
       damaged},
      {"cut inside the first page", [](const fs::path& db) { fs::resize_file(db, 1000); }, damaged},
      {"cut after the first page", [](const fs::path& db) { fs::resize_file(db, 4096); }, damaged},
      // Another key's database, whole or itself damaged where nothing tells it apart.
      {"another installation's database", foreign_db, wrong_key},
      {"another installation's database, its salt zeroed",
       [&](const fs::path& db) {
         // The foreign file goes in first and is harmed second. With its salt gone, nothing shows
         // whether the key or the file is at fault, so the text must name both.
         foreign_db(db);
         overwrite(db, 0, std::string(16, '\0'));
       },
       either},
      {"another installation's database, its first page zeroed",
       [&](const fs::path& db) {
         foreign_db(db);
         overwrite(db, 0, std::string(4096, '\0'));
       },
       either},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto data = dir_.path() / ("case" + std::to_string(n++));
    fs::copy(original, data, fs::copy_options::recursive);
    c.harm(data / "corvilex.db");
    // The -shm file is left out: SQLite can rebuild that index from the log, so it holds no data
    // of its own.
    const auto files = [&data] {
      std::vector<std::string> contents;
      for (const char* name : {"corvilex.db", "corvilex.db-wal"}) contents.push_back(read_all(data / name));
      return contents;
    };
    // Taken after the harm, so the comparison at the end shows that the failed start neither
    // repaired nor replaced anything.
    const auto before = files();
    auto slot = start(data, without_scheduler(config()));
    EXPECT_EQ(slot->try_app_state(), nullptr) << c.name;
    EXPECT_EQ(slot->try_startup_error().value_or(""), c.text) << c.name;
    // A wrong key alone is Crypto, so the page gives the other-PC advice; a
    // damaged file, or one that may be either, is Db.
    EXPECT_EQ(Json::parse(call(slot, "system_info").json).value("causeCode", ""), c.text == wrong_key ? "Crypto" : "Db")
        << c.name;
    // The damaged files are left exactly as they were, for a restore or the support desk.
    EXPECT_TRUE(files() == before) << c.name;
  }
}

TEST_F(Setup, RowsThatOnlyBreakARuleAreLoggedAndTheProgramStarts) {
  namespace fs = std::filesystem;
  const auto data = dir_.path() / "data";
  {
    // The block ends before the next start, so the statements below reach the file and the
    // connection is closed by then.
    auto slot = start(data, without_scheduler(config()));
    auto guard = slot->try_app_state()->lock_platform();
    db::Db& conn = (*guard)->conn;
    // Lets this connection store the status WEIRD, which the table's CHECK rule would refuse.
    ASSERT_TRUE(conn.exec("PRAGMA ignore_check_constraints = ON"));
    ASSERT_TRUE(conn.exec(
        "INSERT INTO assignment_run (id, school_year, grade, algo_version, config_json, result_json, student_ids, "
        "student_count, class_count, status) VALUES (5, 2027, 2, 'v2', '{}', '{}', '[]', 0, 0, 'WEIRD')"));
    ASSERT_TRUE(conn.exec("PRAGMA ignore_check_constraints = OFF"));
    // A student without a name: the NOT NULL rule taken out of the stored
    // definition for the write and put back, as another tool could.
    ASSERT_TRUE(conn.exec("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'name TEXT NOT "
                          "NULL', 'name TEXT          ') WHERE name = 'student'; PRAGMA writable_schema = RESET"));
    // The NULL is accepted because RESET made SQLite reload the edited definition; until then the
    // connection would still apply the old rule.
    ASSERT_TRUE(conn.exec("INSERT INTO student (id, school_year, grade, name, gender) VALUES (9, 2027, 2, NULL, 'F')"));
    // The run of spaces is the mark that finds the edited column again, so it must match the first
    // replacement exactly.
    ASSERT_TRUE(conn.exec("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'name TEXT       "
                          "   ', 'name TEXT NOT NULL') WHERE name = 'student'; PRAGMA writable_schema = RESET"));
  }
  // Set after the rows are planted, so the log holds only what the second start writes.
  ASSERT_TRUE(log::set_file(dir_.path() / "test.log"));
  auto slot = start(data, without_scheduler(config()));
  // Closed before the assertions, so one that ends the test early does not leave the log pointing
  // into this test's folder.
  log::close_file();
  ASSERT_NE(slot->try_app_state(), nullptr) << slot->try_startup_error().value_or("");
  const std::string log_text = read_all(dir_.path() / "test.log");
  EXPECT_NE(log_text.find("[WARN] 표의 규칙에 맞지 않는 값이 있어 너그럽게 읽습니다: 표 assignment_run, 행 id 5"),
            std::string::npos)
      << log_text;
  ASSERT_TRUE(call(slot, "auth_setup_password", R"({"new":"goodpass1"})").ok);
  const auto runs = call(slot, "runs_list", R"({"schoolYear":2027,"grade":2})");
  ASSERT_TRUE(runs.ok) << runs.json;
  // The stored WEIRD reaches the caller as DRAFT, so a page never has to handle a status it does
  // not know.
  EXPECT_EQ(Json::parse(runs.json).at(0).at("status"), "DRAFT") << runs.json;
  EXPECT_NE(log_text.find("표 student, 행 id 9"), std::string::npos) << log_text;
  // The roster opens; the student without a name has an empty one.
  const auto students = call(slot, "students_list", R"({"schoolYear":2027,"grade":2})");
  ASSERT_TRUE(students.ok) << students.json;
  EXPECT_EQ(Json::parse(students.json).at(0).at("name"), "") << students.json;
}

TEST_F(Setup, AVanishedDatabaseIsMadeAnewLoudlyAndTheFirstRunScreenTellsIt) {
  namespace fs = std::filesystem;
  const auto data = dir_.path() / "data";
  auto first = start(data, without_scheduler(config()));
  // On a truly new folder there is no key file from earlier use, so nothing is reported as
  // missing.
  EXPECT_FALSE(Json::parse(call(first, "auth_recovery_info").json)["earlierDataMissing"].get<bool>());
  first.reset();
  ASSERT_TRUE(log::set_file(dir_.path() / "test.log"));

  struct Case {
    const char* name;
    std::function<void()> lose;
  };
  // An emptied file still exists, and SQLite would quietly take it for a new database, so it must
  // be reported like a deleted one.
  const Case cases[] = {
      {"file deleted", [&] { fs::remove(data / "corvilex.db"); }},
      {"file emptied", [&] { fs::resize_file(data / "corvilex.db", 0); }},
  };
  for (const Case& c : cases) {
    // No state is open at this point: the first slot was reset, and the slot of an earlier pass
    // ended with its loop body. Both cases use the same folder, so the second loses the database
    // that the first one had made anew.
    c.lose();
    auto slot = start(data, without_scheduler(config()));
    ASSERT_NE(slot->try_app_state(), nullptr) << c.name;
    const Json info = Json::parse(call(slot, "auth_recovery_info").json);
    // In the second pass the administrator had already set a password, so a first run here proves
    // that the accounts are new as well.
    EXPECT_TRUE(info["firstRun"].get<bool>()) << c.name;
    EXPECT_TRUE(info["earlierDataMissing"].get<bool>()) << c.name;
    EXPECT_EQ(info.back(), true);  // the last key
    const std::string log_text = read_all(dir_.path() / "test.log");
    EXPECT_NE(log_text.find("[ERROR] 이전에 쓰던 데이터베이스가 없어 새로 만듭니다 (키 파일 있음): " +
                            (data / "corvilex.db").string()),
              std::string::npos)
        << log_text;
    // Begins an empty log, so the search for [ERROR] below sees only the restart.
    fs::remove(dir_.path() / "test.log");
    ASSERT_TRUE(log::set_file(dir_.path() / "test.log"));
    // A restart before the first-run set-up still tells it.
    slot.reset();
    // The database now exists, so this start makes nothing and logs no error, yet the note is
    // still given. It therefore has to outlast the process that made the database.
    slot = start(data, without_scheduler(config()));
    EXPECT_TRUE(Json::parse(call(slot, "auth_recovery_info").json)["earlierDataMissing"].get<bool>()) << c.name;
    EXPECT_EQ(read_all(dir_.path() / "test.log").find("[ERROR]"), std::string::npos);
    // Once the administrator has set the password, the first run and the note are over.
    ASSERT_TRUE(call(slot, "auth_setup_password", R"({"new":"goodpass1"})").ok);
    // The note is gone in the same running state, without another restart.
    EXPECT_FALSE(Json::parse(call(slot, "auth_recovery_info").json)["earlierDataMissing"].get<bool>()) << c.name;
  }
  log::close_file();
}
