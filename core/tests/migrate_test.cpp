/*
 * Runs the schema migrations against real encrypted database files and compares the result with
 * the expected tables, columns, indexes and rows. Databases start out empty, at version 1 or 2
 * from the SQL fixtures, or marked as version 4, and run_migrations then brings them to version 3,
 * leaves them alone or fails. Small helpers turn query results, the schema and the captured log
 * into strings, so that each check is a plain comparison. Connections opened on the same folder
 * share one file and one key, which lets a case close a database and go on with it later.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "corvilex/connection.hpp"
#include "corvilex/migrate.hpp"
#include "platform_test_support.hpp"

namespace fs = std::filesystem;
using namespace corvilex;
using corvilex::keystore::DbKey;

namespace {

// A database as an older program left it: version 1 with a student and a run.
constexpr char kVersion1Fixture[] = R"sql(
CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE student (id INTEGER PRIMARY KEY AUTOINCREMENT, school_year INTEGER NOT NULL, grade INTEGER NOT NULL,
  prev_class_no INTEGER, prev_class_order INTEGER, student_no TEXT, name TEXT NOT NULL,
  gender TEXT NOT NULL CHECK (gender IN ('M', 'F')), score_total REAL, equal_distributes TEXT NOT NULL DEFAULT '',
  same_group_id TEXT, diff_group_id TEXT, excluded INTEGER NOT NULL DEFAULT 0, notes TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE INDEX idx_student_year_grade ON student (school_year, grade);
CREATE TABLE assignment_run (id INTEGER PRIMARY KEY AUTOINCREMENT, school_year INTEGER NOT NULL,
  grade INTEGER NOT NULL, school_name TEXT, label TEXT, algo_version TEXT NOT NULL, config_json TEXT NOT NULL,
  result_json TEXT NOT NULL, student_ids TEXT NOT NULL, student_count INTEGER NOT NULL,
  class_count INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (status IN ('DRAFT', 'CONFIRMED', 'ARCHIVED')), note TEXT,
  created_by TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')), confirmed_at TEXT, archived_at TEXT);
CREATE INDEX idx_run_year_grade ON assignment_run (school_year, grade);
CREATE INDEX idx_run_status ON assignment_run (status);
CREATE TABLE app_user (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL, display_name TEXT,
  role TEXT NOT NULL DEFAULT 'USER' CHECK (role IN ('ADMIN', 'USER')), enabled INTEGER NOT NULL DEFAULT 1,
  must_change_pw INTEGER NOT NULL DEFAULT 0, last_login_at TEXT, failed_count INTEGER NOT NULL DEFAULT 0,
  locked_until TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE audit_log (id INTEGER PRIMARY KEY AUTOINCREMENT, occurred_at TEXT NOT NULL DEFAULT (datetime('now')),
  user_id INTEGER, username TEXT, action TEXT NOT NULL, target TEXT NOT NULL, target_id TEXT, detail TEXT);
CREATE INDEX idx_audit_occurred ON audit_log (occurred_at);
CREATE TABLE app_setting (key TEXT PRIMARY KEY, value TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (datetime('now')));
INSERT INTO schema_version (version, applied_at) VALUES (1, '2024-02-01 00:00:00');
INSERT INTO student (school_year, grade, prev_class_no, prev_class_order, name, gender, score_total,
  created_at, updated_at) VALUES (2025, 3, 2, 7, '김하늘', 'F', 88.5, '2024-02-10 09:00:00', '2024-02-10 09:00:00');
INSERT INTO assignment_run (school_year, grade, algo_version, config_json, result_json, student_ids,
  student_count, class_count) VALUES (2025, 3, 'v1', '{}', '{}', '[1]', 1, 1);
INSERT INTO app_user (username, password_hash, role) VALUES ('admin', '$argon2id$fixture', 'ADMIN');
)sql";

// What version 2 added on top of version 1.
constexpr char kVersion2Additions[] = R"sql(
ALTER TABLE student ADD COLUMN birth_date TEXT;
ALTER TABLE student ADD COLUMN address TEXT;
ALTER TABLE student ADD COLUMN phone TEXT;
ALTER TABLE student ADD COLUMN prev_school TEXT;
ALTER TABLE student ADD COLUMN prev_class_name TEXT;
ALTER TABLE student ADD COLUMN twin_ids TEXT NOT NULL DEFAULT '[]';
ALTER TABLE student ADD COLUMN same_ban_ids TEXT NOT NULL DEFAULT '[]';
ALTER TABLE student ADD COLUMN diff_ban_ids TEXT NOT NULL DEFAULT '[]';
ALTER TABLE student ADD COLUMN guide_score INTEGER NOT NULL DEFAULT 0;
ALTER TABLE student ADD COLUMN guide_note TEXT;
ALTER TABLE student ADD COLUMN study_score INTEGER NOT NULL DEFAULT 0;
ALTER TABLE student ADD COLUMN study_note TEXT;
ALTER TABLE student ADD COLUMN special_edu INTEGER NOT NULL DEFAULT 0;
ALTER TABLE student ADD COLUMN special_note TEXT;
ALTER TABLE student ADD COLUMN transfer_type TEXT;
ALTER TABLE student ADD COLUMN multi_culture INTEGER NOT NULL DEFAULT 0;
ALTER TABLE student ADD COLUMN other_flag INTEGER NOT NULL DEFAULT 0;
ALTER TABLE student ADD COLUMN welfare INTEGER NOT NULL DEFAULT 0;
ALTER TABLE student ADD COLUMN teacher_child INTEGER NOT NULL DEFAULT 0;
ALTER TABLE student ADD COLUMN confirmed INTEGER NOT NULL DEFAULT 0;
CREATE TABLE ban_group (id INTEGER PRIMARY KEY AUTOINCREMENT, school_year INTEGER NOT NULL, grade INTEGER NOT NULL,
  group_code TEXT NOT NULL, description TEXT, member_ids TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE (school_year, grade, group_code));
CREATE TABLE ban_config (id INTEGER PRIMARY KEY AUTOINCREMENT, school_year INTEGER NOT NULL, grade INTEGER NOT NULL,
  case_code TEXT NOT NULL CHECK (case_code IN ('A', 'B')), config_json TEXT NOT NULL, executed_at TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE (school_year, grade, case_code));
ALTER TABLE assignment_run ADD COLUMN case_code TEXT;
CREATE INDEX idx_run_case ON assignment_run (school_year, grade, case_code);
INSERT INTO schema_version (version, applied_at) VALUES (2, '2025-02-01 00:00:00');
INSERT INTO ban_group (school_year, grade, group_code, member_ids) VALUES (2025, 3, 'G1', '[1]');
)sql";

// The expected order is that of the table itself. The first 16 columns come from version 1, the
// next 20 from version 2, and the last three, eng_name to viet_level, from version 3. ALTER TABLE
// ADD COLUMN appends at the end, so a new database and an upgraded one must both match this list.
const std::vector<std::string> kStudentColumns = {
    "id", "school_year", "grade", "prev_class_no", "prev_class_order", "student_no", "name", "gender",
    "score_total", "equal_distributes", "same_group_id", "diff_group_id", "excluded", "notes", "created_at",
    "updated_at", "birth_date", "address", "phone", "prev_school", "prev_class_name", "twin_ids", "same_ban_ids",
    "diff_ban_ids", "guide_score", "guide_note", "study_score", "study_note", "special_edu", "special_note",
    "transfer_type", "multi_culture", "other_flag", "welfare", "teacher_child", "confirmed", "eng_name",
    "eng_level", "viet_level"};

// The 17 columns of version 1 followed by case_code, which version 2 appends.
const std::vector<std::string> kRunColumns = {
    "id", "school_year", "grade", "school_name", "label", "algo_version", "config_json", "result_json",
    "student_ids", "student_count", "class_count", "status", "note", "created_by", "created_at", "confirmed_at",
    "archived_at", "case_code"};

// The value is fixed because a database written through one connection has to open again with the
// same key.
DbKey test_key() {
  std::array<std::uint8_t, 32> raw{};
  raw.fill(0x42);
  return DbKey(raw);
}

// What is fresh is the connection, not necessarily the database: a second call with the same
// folder opens the existing file with its contents. The Db is moved out of the result, so the
// caller owns the connection and closes it by letting it go out of scope.
db::Db open_fresh(const test::TempDir& dir) {
  auto conn = db::open_database(dir / "corvilex.db", test_key());
  EXPECT_TRUE(conn) << conn.error().message;
  return std::move(*conn);
}

std::vector<std::string> column_names(db::Db& conn, const std::string& table) {
  auto stmt = conn.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
  EXPECT_TRUE(stmt);
  stmt->bind(1, table);
  std::vector<std::string> names;
  while (stmt->step().value_or(false)) names.push_back(stmt->text(0));
  return names;
}

// Collects the first column of each row as text, so numbers come back as strings such as "3". SQL
// NULL becomes the word NULL to keep it apart from an empty text. An error while stepping ends the
// loop just like the last row does, and would show up as missing rows in the caller's comparison.
std::vector<std::string> texts(db::Db& conn, const char* sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << sql;
  std::vector<std::string> out;
  while (stmt->step().value_or(false)) out.push_back(stmt->is_null(0) ? "NULL" : stmt->text(0));
  return out;
}

// Describes the schema and not the rows, so two dumps are equal when no object was added, removed
// or redefined. SQLite stores no sql text for the indexes it makes itself for UNIQUE constraints;
// without IFNULL the whole concatenation would be NULL for them and their type and name would be
// lost.
std::string schema_dump(db::Db& conn) {
  std::string all;
  for (const auto& s : texts(conn, "SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY name")) {
    all += s + "\n";
  }
  return all;
}

// Runs the migrations with standard output captured and hands the log back, so a caller can check
// the version and the log records of the same run. The expected version is compared only after
// success, because a failed result holds no version to read.
std::string migrate_capturing_log(db::Db& conn, std::int64_t expect_version) {
  ::testing::internal::CaptureStdout();
  auto version = db::run_migrations(conn);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(version) << (version ? "" : version.error().message);
  if (version) {
    EXPECT_EQ(*version, expect_version);
  }
  return log;
}

// Picks the migration records out of a log in the order they were written. The target in brackets
// must come first on the line, and the dot does not match a line feed, so a match cannot join two
// records. Group 1 drops the stamp and level, which leaves text that does not change with the time
// of the run.
std::vector<std::string> migration_records(const std::string& log) {
  std::vector<std::string> found;
  const std::regex line(R"(\[corvilex_core::db::migrate\].*(스키마 마이그레이션 적용: v\d+))");
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) found.push_back((*it)[1]);
  return found;
}

}  // namespace

// Follows an empty file through all three scripts, then checks the resulting schema by name and
// column order. The same column lists serve the upgrade test below, which ties both routes to one
// layout.
TEST(Migrations, NewDatabaseGetsAllThreeVersionsInOrder) {
  test::TempDir dir;
  db::Db conn = open_fresh(dir);
  const std::string log = migrate_capturing_log(conn, 3);
  EXPECT_EQ(migration_records(log), (std::vector<std::string>{"스키마 마이그레이션 적용: v1",
                                                              "스키마 마이그레이션 적용: v2",
                                                              "스키마 마이그레이션 적용: v3"}));

  // One row per applied script stays in the table, so the history is 1, 2, 3 and not just the
  // latest number.
  EXPECT_EQ(texts(conn, "SELECT version FROM schema_version ORDER BY version"),
            (std::vector<std::string>{"1", "2", "3"}));
  // applied_at is filled by its default, the engine's UTC datetime.
  const std::regex utc(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  for (const auto& at : texts(conn, "SELECT applied_at FROM schema_version ORDER BY version")) {
    // regex_match has to cover the whole string, so a fraction of a second or a zone suffix would
    // fail.
    EXPECT_TRUE(std::regex_match(at, utc)) << at;
  }
  // sqlite_sequence is left out because SQLite creates it by itself as soon as a table uses
  // AUTOINCREMENT.
  EXPECT_EQ(texts(conn,
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name"),
            (std::vector<std::string>{"app_setting", "app_user", "assignment_run", "audit_log", "ban_config",
                                      "ban_group", "schema_version", "student"}));
  // The name pattern leaves out the automatic indexes behind UNIQUE and PRIMARY KEY, whose names
  // begin with sqlite_autoindex.
  EXPECT_EQ(texts(conn, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
            (std::vector<std::string>{"idx_audit_occurred", "idx_run_case", "idx_run_status", "idx_run_year_grade",
                                      "idx_student_year_grade"}));
  EXPECT_EQ(column_names(conn, "student"), kStudentColumns);
  EXPECT_EQ(column_names(conn, "assignment_run"), kRunColumns);
  EXPECT_EQ(column_names(conn, "app_user"),
            (std::vector<std::string>{"id", "username", "password_hash", "display_name", "role", "enabled",
                                      "must_change_pw", "last_login_at", "failed_count", "locked_until",
                                      "created_at", "updated_at"}));
  EXPECT_EQ(column_names(conn, "audit_log"),
            (std::vector<std::string>{"id", "occurred_at", "user_id", "username", "action", "target", "target_id",
                                      "detail"}));
  EXPECT_EQ(column_names(conn, "app_setting"), (std::vector<std::string>{"key", "value", "updated_at"}));
  EXPECT_EQ(column_names(conn, "ban_group"),
            (std::vector<std::string>{"id", "school_year", "grade", "group_code", "description", "member_ids",
                                      "created_at", "updated_at"}));
  EXPECT_EQ(column_names(conn, "ban_config"),
            (std::vector<std::string>{"id", "school_year", "grade", "case_code", "config_json", "executed_at",
                                      "created_at", "updated_at"}));
  // The schema is expected to have no foreign keys, triggers or views, so deleting a row in one
  // table has no effect on another. A migration that adds one of these has to change this check
  // too.
  EXPECT_EQ(texts(conn, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%REFERENCES%' OR type IN ('trigger', 'view')"),
            (std::vector<std::string>{"0"}));

  // A second run applies nothing and logs nothing.
  const std::string before = schema_dump(conn);
  // The run still returns 3, the version already reached, although it has nothing to apply.
  EXPECT_TRUE(migration_records(migrate_capturing_log(conn, 3)).empty());
  EXPECT_EQ(schema_dump(conn), before);
}

TEST(Migrations, OlderDatabasesAreBroughtToVersionThreeKeepingTheirRows) {
  struct Case {
    const char* name;
    std::string fixture;
    // The log records expected from the upgrade, one for each script the fixture does not have
    // yet.
    std::vector<std::string> applied;
  };
  // The version 2 database is the version 1 script with the additions run after it, so both cases
  // carry the same student, run and user rows and can share the checks on them.
  const Case cases[] = {
      {"version 1", kVersion1Fixture, {"스키마 마이그레이션 적용: v2", "스키마 마이그레이션 적용: v3"}},
      {"version 2", std::string(kVersion1Fixture) + kVersion2Additions, {"스키마 마이그레이션 적용: v3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    {
      // The inner scope closes this connection once the fixture is written. The migration then
      // starts from what is stored in the file, as it would when a newer program opens an old
      // database.
      db::Db conn = open_fresh(dir);
      ASSERT_TRUE(conn.exec(c.fixture));
    }
    db::Db conn = open_fresh(dir);
    EXPECT_EQ(migration_records(migrate_capturing_log(conn, 3)), c.applied);
    EXPECT_EQ(column_names(conn, "student"), kStudentColumns);
    EXPECT_EQ(column_names(conn, "assignment_run"), kRunColumns);
    // The version rows of the fixture stay and the upgrade adds the rest: one plus two for version
    // 1, two plus one for version 2.
    EXPECT_EQ(texts(conn, "SELECT count(*) FROM schema_version"), (std::vector<std::string>{"3"}));
    // The old rows survive; new columns take their defaults.
    EXPECT_EQ(texts(conn,
                    "SELECT name || '|' || gender || '|' || score_total || '|' || twin_ids || '|' || same_ban_ids || '|' "
                    "|| diff_ban_ids || '|' || guide_score || '|' || special_edu || '|' || confirmed || '|' || "
                    "IFNULL(birth_date, 'NULL') || '|' || IFNULL(transfer_type, 'NULL') || '|' || "
                    "IFNULL(eng_name, 'NULL') || '|' || created_at FROM student"),
              (std::vector<std::string>{"김하늘|F|88.5|[]|[]|[]|0|0|0|NULL|NULL|NULL|2024-02-10 09:00:00"}));
    // A run stored before case_code existed gets NULL for it, since that column was added without
    // a default.
    EXPECT_EQ(texts(conn, "SELECT IFNULL(case_code, 'NULL') FROM assignment_run"), (std::vector<std::string>{"NULL"}));
    EXPECT_EQ(texts(conn, "SELECT username FROM app_user"), (std::vector<std::string>{"admin"}));
  }
}

// A database whose recorded version is above the latest known one must be accepted without change.
// The call succeeds and returns the version it found, 4, instead of stepping back to 3.
TEST(Migrations, NewerDatabaseIsLeftAsItIs) {
  test::TempDir dir;
  {
    db::Db conn = open_fresh(dir);
    migrate_capturing_log(conn, 3);
    // The extra table stands for a schema this program does not know. It is part of the dump taken
    // below, so dropping or altering it would make the two dumps differ.
    ASSERT_TRUE(conn.exec("INSERT INTO schema_version (version) VALUES (4); CREATE TABLE future_thing (v TEXT);"));
  }
  db::Db conn = open_fresh(dir);
  const std::string before = schema_dump(conn);
  EXPECT_TRUE(migration_records(migrate_capturing_log(conn, 4)).empty());
  EXPECT_EQ(schema_dump(conn), before);
  // Keeps the case honest: once the latest version reaches 4, the database above is no longer
  // newer, and this line fails to say that the numbers here need raising.
  EXPECT_GT(4, db::LATEST_SCHEMA_VERSION);
}

TEST(Migrations, FailingScriptIsRolledBackAndEndsTheRun) {
  test::TempDir dir;
  db::Db conn = open_fresh(dir);
  // Version 1 recorded, and a table of version 2 already there under its name.
  ASSERT_TRUE(conn.exec(kVersion1Fixture));
  // Migration starts at script 2 because version 1 is recorded, and that script then collides with
  // this table. The name must turn up in the error message, which shows that the failure is this
  // collision and not some other one.
  ASSERT_TRUE(conn.exec("CREATE TABLE ban_group (id INTEGER PRIMARY KEY)"));
  ::testing::internal::CaptureStdout();
  auto version = db::run_migrations(conn);
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error().kind, ErrorKind::Db);
  EXPECT_NE(version.error().message.find("ban_group"), std::string::npos) << version.error().message;
  // A script that fails must not be logged as applied, and script 3 must not be tried after it.
  EXPECT_TRUE(migration_records(log).empty());
  // Nothing of script 2 stays, the connection is usable and out of the transaction.
  EXPECT_EQ(db::current_schema_version(conn).value(), 1);
  // These are the column counts of version 1. A larger number would mean that an ALTER TABLE from
  // script 2 outlived the rollback, here or in the run table.
  EXPECT_EQ(column_names(conn, "student").size(), 16u);
  EXPECT_EQ(column_names(conn, "assignment_run").size(), 17u);
  // SQLite refuses BEGIN while a transaction is open, so success here shows that the failed run
  // closed its own.
  EXPECT_TRUE(conn.exec("BEGIN; COMMIT;"));
}

TEST(Migrations, SchemaRefusesBadValuesAndDuplicates) {
  test::TempDir dir;
  db::Db conn = open_fresh(dir);
  migrate_capturing_log(conn, 3);
  // Valid rows come first: they show that the defaults fill the columns left out, and they are
  // what the duplicates further down collide with.
  ASSERT_TRUE(conn.exec(
      "INSERT INTO student (school_year, grade, name, gender) VALUES (2026, 1, '가', 'M');"
      "INSERT INTO ban_group (school_year, grade, group_code) VALUES (2026, 1, 'G1');"
      "INSERT INTO ban_config (school_year, grade, case_code, config_json) VALUES (2026, 1, 'A', '{}');"
      "INSERT INTO app_user (username, password_hash) VALUES ('kim', 'h');"));
  // The first four statements each break a CHECK with a value outside the permitted set: gender X,
  // status DONE, role GUEST and case C. The last three repeat a unique key from the rows above.
  // Each is otherwise complete, so no missing column can be the cause of the refusal.
  const char* refused[] = {
      "INSERT INTO student (school_year, grade, name, gender) VALUES (2026, 1, '나', 'X')",
      "INSERT INTO assignment_run (school_year, grade, algo_version, config_json, result_json, student_ids, "
      "student_count, class_count, status) VALUES (2026, 1, 'h', '{}', '{}', '[]', 0, 1, 'DONE')",
      "INSERT INTO app_user (username, password_hash, role) VALUES ('lee', 'h', 'GUEST')",
      "INSERT INTO ban_config (school_year, grade, case_code, config_json) VALUES (2026, 1, 'C', '{}')",
      "INSERT INTO ban_group (school_year, grade, group_code) VALUES (2026, 1, 'G1')",
      "INSERT INTO ban_config (school_year, grade, case_code, config_json) VALUES (2026, 1, 'A', '{}')",
      "INSERT INTO app_user (username, password_hash) VALUES ('kim', 'h2')",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    auto r = conn.exec(sql);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Db);
    // SQLite uses these words for both CHECK and UNIQUE violations, so one test fits the whole
    // list, while a syntax error or an unknown column would not pass it.
    EXPECT_NE(r.error().message.find("constraint failed"), std::string::npos) << r.error().message;
  }
  // Same code in another grade, and case B beside A, are fine.
  EXPECT_TRUE(conn.exec("INSERT INTO ban_group (school_year, grade, group_code) VALUES (2026, 2, 'G1')"));
  // Uniqueness covers year, grade and code together, so a row that differs in one of the three is
  // accepted.
  EXPECT_TRUE(conn.exec("INSERT INTO ban_config (school_year, grade, case_code, config_json) VALUES (2026, 1, 'B', '{}')"));
  // Ids are never reused after a deletion.
  ASSERT_TRUE(conn.exec("DELETE FROM student"));
  ASSERT_TRUE(conn.exec("INSERT INTO student (school_year, grade, name, gender) VALUES (2026, 1, '다', 'F')"));
  // The deleted student had id 1. Without AUTOINCREMENT, SQLite would number the first row of an
  // emptied table 1 again; with it the counter goes on and gives 2, so an old id kept in a stored
  // list cannot come to mean another student.
  EXPECT_EQ(conn.last_insert_rowid(), 2);
}
