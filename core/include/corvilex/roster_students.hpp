// Storage of the students of each school year and grade in the table
// `student`, and the operations behind the students_* commands.
//
// Every operation runs on the platform's one connection; the callers hold the
// platform lock and have applied the command's guards. Each operation that
// changes data validates first, writes, and then writes its audit row (which
// never fails the operation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/stored.hpp"
#include "corvilex/roster.hpp"

namespace corvilex {

struct Platform;

inline constexpr char kStudentNotFoundMessage[] = "학생 없음";

// The answer of a roster replacement.
struct ReplaceResult {
  std::int32_t deleted = 0;
  std::int32_t inserted = 0;

  bool operator==(const ReplaceResult&) const = default;
};

// ---- Rows ----

// The columns every student query selects, "id, school_year, …, updated_at":
// the record's fields in record order (the columns are named as the fields).
std::string_view student_columns();

// One result row of student_columns() (from column 0) as a Student. Integers must
// be stored as integers within 32 bits, texts as texts; a flag is true when
// not 0; an id list that does not parse reads as empty. A value that does not
// convert fails with Db.
Result<Student> read_student_row(const db::Stmt& row);
// The id list stored in a TEXT column; anything unreadable is the empty list.
IdList read_id_list_column(const db::Stmt& row, int column);

// ---- Storage statements ----

// Inserts one student with both times `now`; the new id.
Result<std::int32_t> insert_student(db::Db& conn, std::int32_t school_year, std::int32_t grade,
                                    const StudentUpsert& student, std::string_view now);
// The student with that id, or nothing.
Result<std::optional<Student>> load_student(db::Db& conn, std::int32_t id);
// Rows deleted (0 or 1).
Result<std::int32_t> delete_student_row(db::Db& conn, std::int32_t id);
// Deletes every student of the school year and grade, inside the caller's
// transaction when there is one; rows deleted.
Result<std::int32_t> delete_students_of_grade(db::Db& conn, std::int32_t school_year, std::int32_t grade);

// ---- Operations of the commands ----

// The roster ordered by previous class number (none first), order in the
// class, id. The first row that does not convert fails the whole list.
Result<std::vector<Student>> list_students(db::Db& conn, std::int32_t school_year, std::int32_t grade);

// Validates, inserts, audits CREATE, and answers the record as written and as
// read back.
Result<Stored<Student>> add_student(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                    const StudentUpsert& student);

// Validates (before looking the id up), rewrites every field but the school
// year, grade and creation time, audits UPDATE and answers the record as
// written and as read back. No such row: NotFound "학생 없음".
Result<Stored<Student>> update_student(Platform& platform, std::int32_t id, const StudentUpsert& student);

// In one transaction: removes the id from every other student's twin, same-
// and different-class lists and from every group's member list (any school
// year and grade), then deletes the row. A list that cannot be read is left as
// stored. No such row: the clean-up is kept and NotFound "학생 없음" answered
// without an audit row; otherwise audits DELETE.
Status delete_student(Platform& platform, std::int32_t id);

// Deletes the school year and grade's students (nothing else); audits
// DELETE_ALL with the count, 0 included.
Result<std::int32_t> delete_all_students(Platform& platform, std::int32_t school_year, std::int32_t grade);

// Validates every row first (the first failing rule of the first failing row
// is the answer), then in one transaction deletes the grade's students and
// inserts the rows in order with new ids; audits REPLACE after the commit.
// Id lists are stored as sent. A failure rolls everything back.
Result<ReplaceResult> replace_students(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                       const std::vector<StudentUpsert>& rows);

// In one transaction, sets `confirmed` (and the update time) of each listed id
// in order; an id without a row adds 0, an id listed twice counts twice.
// Audits CONFIRM or UNCONFIRM "<n>명" after the commit, also for no ids.
Result<std::int32_t> set_confirmed(Platform& platform, const IdList& ids, bool confirmed);

// Sets `confirmed` of every student of the school year and grade (those that
// already had it too); audits CONFIRM_ALL or UNCONFIRM_ALL "<n>명".
Result<std::int32_t> set_confirmed_for_grade(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                             bool confirmed);

// Students of the school year and grade not confirmed (excluded ones too).
Result<std::int32_t> count_unconfirmed(db::Db& conn, std::int32_t school_year, std::int32_t grade);

// "2026/3": a whole roster as an audit target id.
std::string roster_target_id(std::int32_t school_year, std::int32_t grade);

}  // namespace corvilex
