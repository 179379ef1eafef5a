/*
 * Checks encrypted connections from opening to failure: which files a key opens, how rows that
 * break their table's rules are reported and read, and what a user is told when SQLite refuses a
 * statement. Tests that need a file work in their own temporary folder and often open the same
 * path twice, to see what really reached the disk. A connection closes at the end of its scope,
 * and the checks on raw bytes and reopened files rely on that. Error messages are compared as
 * whole texts, so a change of wording must be made here as well.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "corvilex/connection.hpp"
#include "corvilex/keystore.hpp"
#include "corvilex/log.hpp"
#include "corvilex/migrate.hpp"
#include "corvilex/roster_students.hpp"
#include "corvilex/runs.hpp"
#include "platform_test_support.hpp"

namespace fs = std::filesystem;
using namespace corvilex;
using corvilex::keystore::DbKey;
using corvilex::keystore::MachineKeyWrap;

namespace {
// What a full disk answers.
constexpr char kDiskFullText[] =
    "디스크 공간이 부족합니다 — 이번 작업의 내용은 하나도 저장되지 않았고, 그 전에 저장된 내용은 그대로 있습니다. "
    "디스크 공간을 비운 뒤 다시 해 주세요";
}  // namespace

namespace {

// Byte i is seed + 7 * i, cut to eight bits: key_of(1) starts 1, 8, 15 and key_of(2) starts 2, 9,
// 16. Different seeds therefore give different keys.
DbKey key_of(std::uint8_t seed) {
  std::array<std::uint8_t, 32> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(seed + i * 7);
  return DbKey(raw);
}

// value_or(false) treats a failed step and an empty result alike, so the query must give at least
// one row.
std::int64_t query_int(db::Db& conn, const char* sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << sql;
  EXPECT_TRUE(stmt->step().value_or(false)) << sql;
  return stmt->int64(0);
}

std::string query_text(db::Db& conn, const char* sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << sql;
  EXPECT_TRUE(stmt->step().value_or(false)) << sql;
  return stmt->text(0);
}

// The string is cut to the bytes really read: a short file gives a shorter string and a missing
// one an empty string. Callers check the size before they compare.
std::string first_bytes(const fs::path& file, std::size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

TEST(OpenDatabase, NewFileIsEncryptedConfiguredAndReopensOnlyWithItsKey) {
  test::TempDir dir;
  // Neither folder exists yet, so opening has to create both.
  const fs::path path = dir.path() / "nested" / "deeper" / "corvilex.db";
  {
    auto conn = db::open_database(path, key_of(1));
    ASSERT_TRUE(conn) << conn.error().message;
    EXPECT_EQ(query_text(*conn, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_text(*conn, "PRAGMA synchronous"), "1");  // NORMAL
    EXPECT_EQ(query_int(*conn, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(query_int(*conn, "PRAGMA busy_timeout"), db::DB_BUSY_TIMEOUT_MS);
    EXPECT_EQ(db::current_schema_version(*conn).value(), 0);
    const auto version = db::cipher_version(*conn);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->front(), '4');
    ASSERT_TRUE(conn->exec("CREATE TABLE note (v TEXT NOT NULL); INSERT INTO note (v) VALUES ('한글 비밀');"));
  }
  // Closed: the whole database is in the main file now.
  EXPECT_FALSE(fs::exists(path.string() + "-wal"));
  const std::string head = first_bytes(path, 16);
  ASSERT_EQ(head.size(), 16u);
  // The literal holds a zero byte, so its length is given. Without the 16 the string would stop
  // after 15 characters, differ from any 16-byte head, and let a plain file pass.
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));
  std::ifstream raw(path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  // Both the stored value and the table's definition would stand as readable UTF-8 in a plain
  // database file, so the search covers data and schema.
  EXPECT_EQ(whole.find("한글 비밀"), std::string::npos);
  EXPECT_EQ(whole.find("CREATE TABLE note"), std::string::npos);

  {
    auto again = db::open_database(path, key_of(1));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(query_text(*again, "SELECT v FROM note"), "한글 비밀");
  }
  auto wrong = db::open_database(path, key_of(2));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), (PlatformError{"DB 키가 맞지 않습니다 (다른 PC 의 파일이거나 키 파일이 바뀜)", ErrorKind::Crypto}));
  // The refused open left nothing open: the right key still opens at once.
  EXPECT_TRUE(db::open_database(path, key_of(1)));
}

TEST(OpenDatabase, PlainSqliteFileIsRefusedWithTheKeyMessage) {
  test::TempDir dir;
  const fs::path path = dir / "plain.db";
  {
    // Db::open takes no key, which makes this an ordinary SQLite file.
    auto plain = db::Db::open(path);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
  }
  auto conn = db::open_database(path, key_of(1));
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().kind, ErrorKind::Crypto);
  EXPECT_EQ(conn.error().message, "DB 키가 맞지 않습니다 (다른 PC 의 파일이거나 키 파일이 바뀜)");
  // The plain file itself is untouched and still readable without a key.
  auto plain = db::Db::open(path);
  ASSERT_TRUE(plain);
  EXPECT_EQ(query_int(*plain, "SELECT v FROM t"), 1);
}

TEST(OpenDatabase, FolderThatCannotBeCreatedIsAnIoError) {
  test::TempDir dir;
  // The temporary stream closes at the end of this statement and leaves a regular file. A file in
  // the way stops folder creation even for root, which a permission bit would not.
  std::ofstream(dir / "blocker") << "a file where a folder should be";
  auto conn = db::open_database(dir / "blocker" / "corvilex.db", key_of(1));
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().kind, ErrorKind::Io);
  EXPECT_FALSE(conn.error().message.empty());
}

TEST(OpenDatabase, CurrentSchemaVersionCreatesItsTableAndReadsTheLargestVersion) {
  test::TempDir dir;
  auto conn = db::open_database(dir / "corvilex.db", key_of(3));
  ASSERT_TRUE(conn);
  EXPECT_EQ(db::current_schema_version(*conn).value(), 0);
  EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'"), 1);
  // The largest version is not the last one inserted, so reading the newest row would give 2 and
  // fail.
  ASSERT_TRUE(conn->exec("INSERT INTO schema_version (version) VALUES (1), (3), (2)"));
  EXPECT_EQ(db::current_schema_version(*conn).value(), 3);
}

TEST(OpenDatabase, OrQuestionMark) {
  EXPECT_EQ(db::or_question_mark(std::nullopt), "?");
  EXPECT_EQ(db::or_question_mark(std::string("4.6.1 community")), "4.6.1 community");
}

TEST(OpenDatabase, KeyFromTheKeyStoreOpensAndMigratesAfterARestart) {
  test::TempDir dir;
  const MachineKeyWrap wrap("machine-a", "entropy.for.tests.only.xxxxxxxx");
  {
    // The first call creates the key and the one after the restart must load it again. A newly
    // made key there would be refused by the existing database.
    auto key = keystore::load_or_create_db_key(dir.path(), wrap);
    ASSERT_TRUE(key) << key.error().message;
    auto conn = db::open_database(dir / db::kDbFileName, *key);
    ASSERT_TRUE(conn) << conn.error().message;
    EXPECT_EQ(db::run_migrations(*conn).value(), 3);
  }
  auto key = keystore::load_or_create_db_key(dir.path(), wrap);
  ASSERT_TRUE(key);
  auto conn = db::open_database(dir / db::kDbFileName, *key);
  ASSERT_TRUE(conn) << conn.error().message;
  EXPECT_EQ(db::current_schema_version(*conn).value(), 3);
}

namespace {

// Plants rows that break their table's rules, as another tool could: CHECK
// rules switched off for the writes, a NOT NULL rule taken out of the stored
// definition and put back.
void plant_odd_rows(db::Db& conn) {
  ASSERT_TRUE(conn.exec("PRAGMA ignore_check_constraints = ON"));
  ASSERT_TRUE(conn.exec(
      "INSERT INTO assignment_run (id, school_year, grade, algo_version, config_json, result_json, student_ids, "
      "student_count, class_count, status) VALUES (7, 2027, 3, 'v2', '{}', '{}', '[]', 0, 0, 'WEIRD')"));
  ASSERT_TRUE(conn.exec("INSERT INTO student (id, school_year, grade, name, gender) VALUES (11, 2027, 3, '가', 'M'), "
                        "(12, 2027, 3, '나', 'X')"));
  ASSERT_TRUE(conn.exec("PRAGMA ignore_check_constraints = OFF"));
  const char* kNameRule = "name TEXT NOT NULL";
  // replace() changes nothing when its text is absent, so a reworded schema is caught here and not
  // by a puzzling failure of the NULL insert.
  ASSERT_NE(query_text(conn, "SELECT sql FROM sqlite_master WHERE name = 'student'").find(kNameRule),
            std::string::npos);
  // The run of spaces marks the spot where the second replace puts the rule back. RESET ends
  // schema writing and reloads the schema, so this connection works with the edited definition at
  // once.
  ASSERT_TRUE(conn.exec("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'name TEXT NOT "
                        "NULL', 'name TEXT          ') WHERE name = 'student'; PRAGMA writable_schema = RESET"));
  ASSERT_TRUE(conn.exec("INSERT INTO student (id, school_year, grade, name, gender) VALUES (13, 2027, 3, NULL, 'F')"));
  ASSERT_TRUE(conn.exec("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'name TEXT          "
                        "', 'name TEXT NOT NULL') WHERE name = 'student'; PRAGMA writable_schema = RESET"));
}

}  // namespace

TEST(CheckDatabaseIntact, RowsThatOnlyBreakARuleAreNamedAndReadTolerantly) {
  test::TempDir dir;
  const fs::path path = dir / "corvilex.db";
  {
    auto conn = db::open_database(path, key_of(4));
    ASSERT_TRUE(conn);
    ASSERT_TRUE(db::run_migrations(*conn));
    // An empty list from the freshly migrated database shows that the rows reported later come
    // from plant_odd_rows.
    auto intact = db::check_database_intact(*conn);
    ASSERT_TRUE(intact) << intact.error().message;
    EXPECT_TRUE(intact->empty());
    plant_odd_rows(*conn);
  }
  auto conn = db::open_database(path, key_of(4));
  ASSERT_TRUE(conn) << conn.error().message;
  auto odd = db::check_database_intact(*conn);
  ASSERT_TRUE(odd) << odd.error().message;
  // Student 11 was planted by the same statement as 12 but breaks no rule, so it must not appear.
  // The comparison also fixes the order: by table, then by id.
  const std::vector<db::OddRow> expected = {{"assignment_run", 7}, {"student", 12}, {"student", 13}};
  EXPECT_EQ(*odd, expected);
  // The check leaves the connection as it found it: nothing added, foreign keys on.
  EXPECT_EQ(query_int(*conn, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM temp.sqlite_master WHERE name = 'corvilex_odd_rows'"), 0);
  EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM student"), 3);

  // The odd run reads as a draft; the student with the unknown gender as it is stored.
  auto runs = list_runs(*conn, 2027, 3);
  ASSERT_TRUE(runs) << runs.error().message;
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ(runs->front().status, RunStatus::Draft);
  auto student = load_student(*conn, 12);
  ASSERT_TRUE(student) << student.error().message;
  EXPECT_EQ((*student)->gender, "X");
  // The student without a name is listed with an empty one, the roster whole.
  auto listed = list_students(*conn, 2027, 3);
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ(listed->back().id, 13);
  EXPECT_EQ(listed->back().name, "");

  // A value that does not convert fails the list, in Korean, naming the row.
  ASSERT_TRUE(conn->exec("UPDATE student SET prev_class_no = 'abc' WHERE id = 12"));
  // One value that cannot be converted fails the whole list, although the other two students are
  // readable. The NULL name above, in contrast, was let through as an empty string.
  listed = list_students(*conn, 2027, 3);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(),
            (PlatformError{"저장된 값을 읽을 수 없습니다 (표 student, 행 id 12, 열 prev_class_no) — 다른 프로그램이 "
                           "알맞지 않은 값을 써 넣은 것 같습니다. 위 문구를 그대로 고객센터에 알려 주세요",
                           ErrorKind::Db}));
}

namespace {

// Fills a keyed database in `folder` inside one transaction until a write
// fails (the database's page limit, when given, stands in for the disk);
// answers that failure's message and the rows left afterwards.
std::pair<std::string, std::int64_t> fill_until_full(const fs::path& folder, std::optional<int> extra_pages) {
  auto conn = db::open_database(folder / "corvilex.db", key_of(9));
  // Setup failures answer -1 rows, which cannot be mistaken for the one row the test expects.
  if (!conn) return {"open: " + conn.error().message, -1};
  // This row is committed before the transaction starts, so it must survive the failure: 1 is the
  // right count afterwards, not 0.
  if (!conn->exec("CREATE TABLE t (v BLOB NOT NULL); INSERT INTO t (v) VALUES (x'01')")) return {"setup", -1};
  if (extra_pages) {
    // The limit is set relative to the present size. With 4096-byte pages a 16000-byte blob takes
    // about four, so 40 extra pages last for roughly ten inserts.
    const auto pages = query_int(*conn, "PRAGMA page_count");
    if (!conn->exec("PRAGMA max_page_count = " + std::to_string(pages + *extra_pages))) return {"limit", -1};
  }
  std::string failure = "never full";
  {
    // Leaving this scope without a commit rolls back, and the count below then sees what remained.
    // `insert` is declared after `tx`, so it is destroyed before the rollback.
    db::Transaction tx(*conn);
    auto insert = conn->prepare("INSERT INTO t (v) VALUES (zeroblob(16000))");
    if (!insert) return {"prepare", -1};
    // The bound keeps the loop finite if nothing fails; 400 blobs are 6.4 MB, well beyond the 1 MB
    // file system.
    for (int i = 0; i < 400 && failure == "never full"; ++i) {
      insert->reset();
      if (auto r = insert->run(); !r) failure = r.error().message;
    }
    if (failure == "never full") {
      // Changed pages can wait in the cache until the commit, so the full disk may show up first
      // here.
      if (auto r = tx.commit(); !r) failure = r.error().message;
    }
  }
  return {failure, query_int(*conn, "SELECT count(*) FROM t")};
}

}  // namespace

TEST(DiskFull, AFullDiskIsToldInKoreanAndNothingOfTheTransactionIsStored) {
  test::TempDir dir;
  // The database's own size limit: the engine reports it as a full disk.
  {
    const auto [message, rows] = fill_until_full(dir.path(), 40);
    EXPECT_EQ(message, kDiskFullText);
    EXPECT_EQ(rows, 1);
  }
  // A real full disk: a 1 MB memory file system, mounted in a child process's
  // own mount namespace (where the system allows it).
  const fs::path small = dir / "small";
  fs::create_directories(small);
  // The child has its own copy of the test state, so its result comes back as text through this
  // pipe and is judged in the parent.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves with _exit, which skips destructors and the test runner's shutdown; otherwise
  // it would clean up the temporary folder the parent still uses.
  if (child == 0) {
    ::close(out[0]);
    std::string answer = "SKIP";
    // The order counts: a new mount namespace first, then private propagation for the whole tree,
    // then the mount. Without the middle step the small file system could spread to the parent's
    // namespace. It disappears with the child. If a step is refused, the answer stays SKIP.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") == 0) {
      const auto [message, rows] = fill_until_full(small, std::nullopt);
      answer = std::to_string(rows) + "|" + message;
    }
    (void)!::write(out[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string answer;
  char buffer[512];
  // read gives 0 once no write end is open. The parent has closed its own, and the child's closes
  // when it exits; a write end left open here would block this loop forever.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (answer == "SKIP") return;  // no memory file system can be mounted here
  EXPECT_EQ(answer, "1|" + std::string(kDiskFullText));
}

TEST(EngineFailures, CommonFailuresAreToldInKoreanAndTheEngineTextIsLogged) {
  test::TempDir dir;
  const fs::path path = dir / "corvilex.db";
  auto conn = db::open_database(path, key_of(5));
  ASSERT_TRUE(conn) << conn.error().message;
  // Enough rows for the table to span many pages.
  ASSERT_TRUE(conn->exec("CREATE TABLE t (v TEXT NOT NULL); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                         "FROM n WHERE i < 2000) INSERT INTO t (v) SELECT printf('%0200d', i) FROM n"));
  // The log is opened after the setup, so it covers the provoked failures.
  ASSERT_TRUE(log::set_file(dir / "test.log"));

  // `fail` provokes one failure and hands back its status. `text` must be the user's message word
  // for word, while `logged` need only occur somewhere in the log.
  struct Case {
    const char* name;
    std::function<Status()> fail;
    const char* text;
    const char* logged;  // the engine's own words, kept in the log
  };
  // The cases share `conn` and run in this order. The last one damages the file, so new cases
  // belong before it.
  const Case cases[] = {
      {"another connection holds the write lock",
       [&]() -> Status {
         auto other = db::open_database(path, key_of(5));
         if (!other) return std::unexpected(other.error());
         // Without a wait the locked insert fails at once instead of after the usual busy timeout.
         if (auto r = other->exec("PRAGMA busy_timeout = 0"); !r) return r;
         // `holding` writes nothing, so the case depends on the write lock being taken when a
         // transaction begins. Its rollback at the end of the lambda frees `conn` for the next
         // case.
         db::Transaction holding(*conn);
         if (!holding.begun()) return holding.begun();
         return other->exec("INSERT INTO t (v) VALUES ('x')");
       },
       db::kDbBusyMessage, "database is locked"},
      {"a connection that may not write",
       [&]() -> Status {
         if (auto r = conn->exec("PRAGMA query_only = ON"); !r) return r;
         auto written = conn->exec("INSERT INTO t (v) VALUES ('x')");
         (void)conn->exec("PRAGMA query_only = OFF");
         return written;
       },
       db::kDbReadOnlyMessage, "attempt to write a readonly database"},
      {"out of memory",
       [&]() -> Status {
         // The limit leaves 4 MB above current use, far less than the 64 MB blob needs. It applies
         // to the whole process, so the previous value is put back before the result is returned.
         const sqlite3_int64 before = sqlite3_hard_heap_limit64(sqlite3_memory_used() + 4'000'000);
         auto big = conn->exec("SELECT length(randomblob(64000000))");
         sqlite3_hard_heap_limit64(before);
         return big;
       },
       db::kOutOfMemoryMessage, "out of memory"},
      {"a page damaged while the program runs",
       [&]() -> Status {
         // Moves the pages into the main file and empties the write-ahead log; a good copy left in
         // the log would hide the damage.
         if (auto r = conn->exec("PRAGMA wal_checkpoint(TRUNCATE)"); !r) return r;
         {
           std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
           // Byte 20780 lies in the sixth page. The first page stays whole, so the database still
           // opens with its key and the failure comes from the scan.
           f.seekp(5 * 4096 + 300);
           f.write(std::string(64, 'X').data(), 64);
         }
         // `conn` may still hold the good page in its cache, so a fresh connection does the
         // reading.
         auto fresh = db::open_database(path, key_of(5));
         if (!fresh) return std::unexpected(fresh.error());
         return fresh->exec("SELECT count(*), max(v) FROM t");
       },
       db::kDbDamagedAtRunMessage, "database disk image is malformed"},
  };
  for (const Case& c : cases) {
    const Status outcome = c.fail();
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error(), (PlatformError{c.text, ErrorKind::Db})) << c.name;
  }
  // Closes the log before it is read back.
  log::close_file();
  std::ifstream in(dir / "test.log");
  const std::string logged((std::istreambuf_iterator<char>(in)), {});
  for (const Case& c : cases) EXPECT_NE(logged.find(c.logged), std::string::npos) << c.name << "\n" << logged;
}
