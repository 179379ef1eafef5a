/*
 * Brings a database to the newest schema by running, in table order, each script whose version is
 * above the one already recorded. A script and its schema_version row commit in one transaction,
 * so an interrupted upgrade leaves the last complete version in place and the next call resumes
 * from there. run_migrations reads the starting version once, hands each pending entry to apply,
 * and owns the rollback when apply fails. The connection must not be inside a transaction on
 * entry, because SQLite does not nest BEGIN.
 */
#include "corvilex/migrate.hpp"

#include <sqlite3.h>

#include <string>

#include "corvilex/connection.hpp"
#include "corvilex/log.hpp"

namespace corvilex::db {

namespace {

constexpr char kLogTarget[] = "corvilex_core::db::migrate";

// Version 1: roster, runs, accounts, audit log and settings.
constexpr char kMigration1[] = R"sql(
CREATE TABLE student (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  school_year INTEGER NOT NULL,
  grade INTEGER NOT NULL,
  prev_class_no INTEGER,
  prev_class_order INTEGER,
  student_no TEXT,
  name TEXT NOT NULL,
  gender TEXT NOT NULL CHECK (gender IN ('M', 'F')),
  score_total REAL,
  equal_distributes TEXT NOT NULL DEFAULT '',
  same_group_id TEXT,
  diff_group_id TEXT,
  excluded INTEGER NOT NULL DEFAULT 0,
  notes TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_student_year_grade ON student (school_year, grade);

CREATE TABLE assignment_run (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  school_year INTEGER NOT NULL,
  grade INTEGER NOT NULL,
  school_name TEXT,
  label TEXT,
  algo_version TEXT NOT NULL,
  config_json TEXT NOT NULL,
  result_json TEXT NOT NULL,
  student_ids TEXT NOT NULL,
  student_count INTEGER NOT NULL,
  class_count INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (status IN ('DRAFT', 'CONFIRMED', 'ARCHIVED')),
  note TEXT,
  created_by TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  confirmed_at TEXT,
  archived_at TEXT
);
CREATE INDEX idx_run_year_grade ON assignment_run (school_year, grade);
CREATE INDEX idx_run_status ON assignment_run (status);

CREATE TABLE app_user (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  display_name TEXT,
  role TEXT NOT NULL DEFAULT 'USER' CHECK (role IN ('ADMIN', 'USER')),
  enabled INTEGER NOT NULL DEFAULT 1,
  must_change_pw INTEGER NOT NULL DEFAULT 0,
  last_login_at TEXT,
  failed_count INTEGER NOT NULL DEFAULT 0,
  locked_until TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  occurred_at TEXT NOT NULL DEFAULT (datetime('now')),
  user_id INTEGER,
  username TEXT,
  action TEXT NOT NULL,
  target TEXT NOT NULL,
  target_id TEXT,
  detail TEXT
);
CREATE INDEX idx_audit_occurred ON audit_log (occurred_at);

CREATE TABLE app_setting (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

// Version 2: the full student record, non-overlap groups, case configurations
// and the case of a run.
constexpr char kMigration2[] = R"sql(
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

CREATE TABLE ban_group (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  school_year INTEGER NOT NULL,
  grade INTEGER NOT NULL,
  group_code TEXT NOT NULL,
  description TEXT,
  member_ids TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE (school_year, grade, group_code)
);

CREATE TABLE ban_config (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  school_year INTEGER NOT NULL,
  grade INTEGER NOT NULL,
  case_code TEXT NOT NULL CHECK (case_code IN ('A', 'B')),
  config_json TEXT NOT NULL,
  executed_at TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE (school_year, grade, case_code)
);

ALTER TABLE assignment_run ADD COLUMN case_code TEXT;
CREATE INDEX idx_run_case ON assignment_run (school_year, grade, case_code);
)sql";

// Version 3: extra language columns of a student, kept as given.
constexpr char kMigration3[] = R"sql(
ALTER TABLE student ADD COLUMN eng_name TEXT;
ALTER TABLE student ADD COLUMN eng_level TEXT;
ALTER TABLE student ADD COLUMN viet_level TEXT;
)sql";

// One schema step: the version it leads to and the SQL that gets there from the version before it.
// The script pointer refers to a string literal, so nothing here is owned or freed.
struct Migration {
  std::int64_t version;
  const char* script;
};

// Keep the entries in ascending order, since run_migrations walks them front to back without
// sorting. Later scripts build on earlier ones: version 2 alters student and assignment_run, which
// version 1 creates. A version that is already recorded is skipped, so editing its script changes
// nothing on existing databases; a schema change needs a new entry at the end.
constexpr Migration kMigrations[] = {{1, kMigration1}, {2, kMigration2}, {3, kMigration3}};
// Adding a script without raising LATEST_SCHEMA_VERSION, or the reverse, stops the build. Only the
// number of entries is compared, so the version numbers themselves have to be kept at 1, 2, 3 and
// so on by hand.
static_assert(std::size(kMigrations) == LATEST_SCHEMA_VERSION);

// Each applied step adds a row of its own instead of overwriting one number.
constexpr char kInsertVersionSql[] = "INSERT INTO schema_version (version) VALUES (?1)";

// Runs one step inside its own transaction. SQLite also rolls back CREATE and ALTER, so a script
// that fails halfway leaves no tables or columns behind. An early return can leave the transaction
// open, and the caller must then end it.
Status apply(Db& conn, const Migration& m) {
  // DEFERRED takes no lock yet, so a database locked by another writer shows up as a failure of
  // the script, not of this line.
  if (auto r = conn.exec("BEGIN DEFERRED"); !r) return r;
  if (auto r = conn.exec(m.script); !r) return r;
  auto insert = conn.prepare(kInsertVersionSql);
  if (!insert) return std::unexpected(insert.error());
  if (auto r = insert->bind(1, m.version).run(); !r) return r;
  // A COMMIT refused as busy leaves the transaction open too, and the caller's rollback covers
  // that case as well.
  return conn.exec("COMMIT");
}

}  // namespace

// Returns the version stored after the run, or the first error. With 1 recorded, steps 2 and 3
// run; with 3 recorded, none does. Earlier steps stay committed when a later one fails: if 2
// succeeds and 3 fails, the database stays at 2.
Result<std::int64_t> run_migrations(Db& conn) {
  auto current = current_schema_version(conn);
  if (!current) return current;
  for (const Migration& m : kMigrations) {
    if (m.version <= *current) continue;
    if (auto applied = apply(conn, m); !applied) {
      // The engine may already have rolled back on its own (e.g. on a full disk).
      if (!sqlite3_get_autocommit(conn.handle())) (void)conn.exec("ROLLBACK");
      // The error of the step itself is returned; the outcome of ROLLBACK is dropped so that it
      // cannot hide the cause.
      return std::unexpected(applied.error());
    }
    log::info(kLogTarget, "스키마 마이그레이션 적용: v" + std::to_string(m.version));
  }
  // Read from the database again, since current still holds the version from before the steps.
  return current_schema_version(conn);
}

}  // namespace corvilex::db
