/*
 * Reads and writes the student table through prepared SQLite statements, from single-row helpers
 * up to whole operations that replace or confirm a grade. The field-list macros supply the column
 * names, the parameter numbers, the binding and the row reading, so these stay in step only while
 * they expand the same lists. Operations that accept student records validate first, then write,
 * then add an audit entry; those that need several statements do so in one transaction and audit
 * after the commit. StudentWriter and the row helpers neither validate, audit nor open a
 * transaction, which leaves all three to their caller.
 */
#include "corvilex/roster_students.hpp"

#include "columns.hpp"
#include "student_writer.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/roster_groups.hpp"
#include "corvilex/time.hpp"

namespace corvilex {

namespace {

// The field's own name becomes the column name, so renaming a struct field also changes the SQL
// and needs the same rename in the table.
#define CORVILEX_STUDENT_COLUMN_NAME(type, field, key) #field,
constexpr std::string_view kStudentColumnNames[] = {CORVILEX_STUDENT_FIELDS(CORVILEX_STUDENT_COLUMN_NAME)};
constexpr std::string_view kUpsertColumnNames[] = {CORVILEX_STUDENT_UPSERT_FIELDS(CORVILEX_STUDENT_COLUMN_NAME)};
#undef CORVILEX_STUDENT_COLUMN_NAME

// Gives the select list in record order, the order in which read_student_row counts its columns;
// `SELECT *` would tie that count to the table's layout instead.
std::string joined_columns() {
  std::string out;
  for (std::string_view name : kStudentColumnNames) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Built on the first call and kept for the life of the program. The id as last sort key gives
// students with equal class number and order a fixed sequence.
const std::string& select_students_of_grade_sql() {
  static const std::string sql = "SELECT " + std::string(student_columns()) +
                                 " FROM student WHERE school_year = ?1 AND grade = ?2 "
                                 "ORDER BY prev_class_no, prev_class_order, id";
  return sql;
}

const std::string& select_student_sql() {
  static const std::string sql = "SELECT " + std::string(student_columns()) + " FROM student WHERE id = ?1";
  return sql;
}

// Every column but the id: school year ?1, grade ?2, the written values in
// record order from ?3, the creation and update times last.
constexpr int kInsertFirstUpsertParam = 3;
// With 20 written fields, for example, they would take ?3 to ?22, the creation time ?23 and the
// update time ?24.
constexpr int kInsertCreatedParam = kInsertFirstUpsertParam + static_cast<int>(kStudentUpsertFieldCount);
constexpr int kInsertUpdatedParam = kInsertCreatedParam + 1;
// Column i of the record is parameter i of the insert.
static_assert(kStudentColumnNames[0] == "id" && kStudentColumnNames[1] == "school_year" &&
              kStudentColumnNames[2] == "grade");
// Stops the build when a field is added to the full record but not to the written fields, or the
// reverse, since the two times then shift. The order of the fields in between is not compared
// here, so both lists must name them in the same order, or values would be bound to the wrong
// columns.
static_assert(kStudentColumnNames[kInsertCreatedParam] == "created_at" &&
              kStudentColumnNames[kInsertUpdatedParam] == "updated_at" &&
              std::size(kStudentColumnNames) == kInsertUpdatedParam + 1);

// The id is left out of the column list so that SQLite assigns it; run_insert reads it back.
// Skipping it also makes school_year, column 1 of the record, parameter ?1.
const std::string& insert_student_sql() {
  static const std::string sql = [] {
    std::string columns, values;
    int param = 0;
    for (std::string_view name : kStudentColumnNames) {
      if (name == "id") continue;
      if (param > 0) {
        columns += ", ";
        values += ", ";
      }
      columns += name;
      values += "?" + std::to_string(++param);
    }
    return "INSERT INTO student (" + columns + ") VALUES (" + values + ")";
  }();
  return sql;
}

// The id ?1, the written values in record order from ?2, the update time
// last; school year, grade and creation time never change.
constexpr int kUpdateFirstUpsertParam = 2;
// Must equal the number `param` has reached after the loop in update_student_sql: with 20 written
// fields, ?2 to ?21 are taken and the update time is ?22.
constexpr int kUpdateUpdatedParam = kUpdateFirstUpsertParam + static_cast<int>(kStudentUpsertFieldCount);

// Each written field adds its own trailing comma, and updated_at closes the SET list, so no comma
// is left before WHERE.
const std::string& update_student_sql() {
  static const std::string sql = [] {
    std::string out = "UPDATE student SET ";
    int param = kUpdateFirstUpsertParam;
    for (std::string_view name : kUpsertColumnNames) out += std::string(name) + " = ?" + std::to_string(param++) + ", ";
    return out + "updated_at = ?" + std::to_string(param) + " WHERE id = ?1";
  }();
  return sql;
}

constexpr char kDeleteStudentSql[] = "DELETE FROM student WHERE id = ?1";
constexpr char kDeleteStudentsOfGradeSql[] = "DELETE FROM student WHERE school_year = ?1 AND grade = ?2";

// A pre-filter on the id's digits inside the stored texts (4 also finds 14 and
// 40); the lists are parsed afterwards. Scans the whole table.
constexpr char kSelectReferencingStudentsSql[] =
    "SELECT id, twin_ids, same_ban_ids, diff_ban_ids FROM student "
    "WHERE twin_ids LIKE '%' || ?1 || '%' OR same_ban_ids LIKE '%' || ?1 || '%' "
    "OR diff_ban_ids LIKE '%' || ?1 || '%' ORDER BY id";
// The clean-up keeps the update time: nobody edited these students.
constexpr char kUpdateStudentListsSql[] =
    "UPDATE student SET twin_ids = ?2, same_ban_ids = ?3, diff_ban_ids = ?4 WHERE id = ?1";

// Unlike the list clean-up, a change of the confirmed flag counts as an edit and moves the update
// time.
constexpr char kSetConfirmedSql[] = "UPDATE student SET confirmed = ?2, updated_at = ?3 WHERE id = ?1";
constexpr char kSetConfirmedForGradeSql[] =
    "UPDATE student SET confirmed = ?3, updated_at = ?4 WHERE school_year = ?1 AND grade = ?2";
constexpr char kCountUnconfirmedSql[] =
    "SELECT COUNT(*) FROM student WHERE school_year = ?1 AND grade = ?2 AND confirmed = 0";

// Flags are stored as 0 or 1, which is what the `confirmed = 0` test of the unconfirmed count
// relies on.
std::int64_t flag_value(bool b) { return b ? 1 : 0; }

// A written field as its column value.
void bind_field(db::Stmt& st, int index, const IdList& ids) { st.bind(index, id_list_json(ids)); }
void bind_field(db::Stmt& st, int index, bool flag) { st.bind(index, flag_value(flag)); }
// Takes the field types without an overload of their own. For an id list or a bool both candidates
// match equally well and C++ prefers the non-template one, so those two still go through their
// conversions.
template <class T>
void bind_field(db::Stmt& st, int index, const T& value) {
  st.bind(index, value);
}

// Binds the written values in record order, the first at `first`.
void bind_upsert(db::Stmt& st, int first, const StudentUpsert& s) {
  // The index moves by one per field of the same macro list that built kUpsertColumnNames, so
  // value and column meet by position alone. The caller's `first` must be the constant that
  // belongs to its statement: 3 for the insert, 2 for the update.
  int i = first;
#define CORVILEX_BIND(type, field, key) bind_field(st, i++, s.field);
  CORVILEX_STUDENT_UPSERT_FIELDS(CORVILEX_BIND)
#undef CORVILEX_BIND
}

// Runs an insert on an already prepared statement (so that a replacement
// prepares it once); the new id.
Result<std::int32_t> run_insert(db::Db& conn, db::Stmt& st, std::int32_t school_year, std::int32_t grade,
                                const StudentUpsert& student, std::string_view now) {
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
  // has to come before the first bind when the statement is reused.
  st.reset();
  st.bind(1, school_year).bind(2, grade);
  bind_upsert(st, kInsertFirstUpsertParam, student);
  st.bind(kInsertCreatedParam, now).bind(kInsertUpdatedParam, now);
  if (auto done = st.run(); !done) return std::unexpected(done.error());
  // The row id belongs to the connection, not to the statement, so it must be read before another
  // insert runs on the same connection.
  return static_cast<std::int32_t>(conn.last_insert_rowid());
}

// The ids of one stored list with `id` removed, as text to store back: the
// stored text itself when it holds no `id`, or when it cannot be read (an
// unreadable list is left as it is rather than emptied).
struct ListCleanup {
  std::string text;
  bool changed = false;
};
// Removing 4 from `[4,14,4]` gives `[14]` with changed set, as every occurrence goes. `[14,40]`
// passes the SQL pre-filter for 4 but holds no 4, so it comes back as it was with changed false.
ListCleanup clean_list(const std::optional<std::string>& stored, std::int32_t id) {
  if (!stored) return {};
  auto ids = parse_id_list(*stored);
  if (!ids || !contains_id(*ids, id)) return {*stored, false};
  return {id_list_json(remove_id(*ids, id)), true};
}

// Removes `id` from the twin and request lists of every student, of any
// school year and grade. Lists that change are rewritten; others are not.
Status remove_from_student_lists(db::Db& conn, std::int32_t id) {
  // Holds the new texts of one row until the select is finished. Updating the table while a select
  // still walks it would leave open in SQLite whether a changed row is visited again.
  struct Rewrite {
    std::int32_t id;
    std::string twins, same, diff;
  };
  std::vector<Rewrite> rewrites;
  {
    // The select lives in its own block, so it is finalized before the first update is prepared.
    auto st = conn.prepare(kSelectReferencingStudentsSql);
    if (!st) return std::unexpected(st.error());
    // Bound as text, because the LIKE patterns look for the digits of the id.
    st->bind(1, std::to_string(id));
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto row_id = roster_columns::i32(*st, 0);
      if (!row_id) return std::unexpected(row_id.error());
      auto twins = clean_list(roster_columns::raw_text(*st, 1), id);
      auto same = clean_list(roster_columns::raw_text(*st, 2), id);
      auto diff = clean_list(roster_columns::raw_text(*st, 3), id);
      // One changed list is enough to rewrite the row. The update sets all three columns, so an
      // unchanged list that held text goes along with that same text.
      if (twins.changed || same.changed || diff.changed)
        rewrites.push_back({*row_id, std::move(twins.text), std::move(same.text), std::move(diff.text)});
    }
  }
  if (rewrites.empty()) return {};
  auto up = conn.prepare(kUpdateStudentListsSql);
  if (!up) return std::unexpected(up.error());
  for (const Rewrite& r : rewrites) {
    up->reset();
    up->bind(1, r.id).bind(2, r.twins).bind(3, r.same).bind(4, r.diff);
    if (auto done = up->run(); !done) return std::unexpected(done.error());
  }
  return {};
}

// One column into a field of its type (see roster_columns for what each
// refuses); an id list that cannot be read is the empty list.
template <class T>
Status take_column(Result<T> value, T& field) {
  // On a failed conversion the field keeps its earlier value and the error moves on to the caller.
  if (!value) return std::unexpected(std::move(value.error()));
  field = std::move(*value);
  return {};
}
// The field's declared type picks the overload. As the reference is not const, the type must match
// exactly, so a record field of a new type fails to compile until it gets its own read_field.
Status read_field(const db::Stmt& row, int column, std::int32_t& field) {
  return take_column(roster_columns::i32(row, column), field);
}
Status read_field(const db::Stmt& row, int column, std::optional<std::int32_t>& field) {
  return take_column(roster_columns::opt_i32(row, column), field);
}
Status read_field(const db::Stmt& row, int column, bool& field) {
  return take_column(roster_columns::flag(row, column), field);
}
Status read_field(const db::Stmt& row, int column, std::string& field) {
  return take_column(roster_columns::text(row, column), field);
}
Status read_field(const db::Stmt& row, int column, std::optional<std::string>& field) {
  return take_column(roster_columns::opt_text(row, column), field);
}
Status read_field(const db::Stmt& row, int column, std::optional<double>& field) {
  return take_column(roster_columns::opt_finite_real(row, column), field);
}
Status read_field(const db::Stmt& row, int column, IdList& field) {
  field = read_id_list_column(row, column);
  return {};
}

}  // namespace

namespace roster_rows {

// Prepares all three statements or returns the first error; those already prepared are then
// released by their destructors. The writer keeps a plain pointer to the connection, which must
// outlive it.
Result<StudentWriter> StudentWriter::prepare(db::Db& conn) {
  auto insert = conn.prepare(insert_student_sql());
  if (!insert) return std::unexpected(insert.error());
  auto update = conn.prepare(update_student_sql());
  if (!update) return std::unexpected(update.error());
  auto lists = conn.prepare(kUpdateStudentListsSql);
  if (!lists) return std::unexpected(lists.error());
  return StudentWriter(conn, std::move(*insert), std::move(*update), std::move(*lists));
}

Result<std::int32_t> StudentWriter::insert(std::int32_t school_year, std::int32_t grade,
                                           const StudentUpsert& student, std::string_view now) {
  return run_insert(*conn_, insert_, school_year, grade, student, now);
}

// Zero means that no row has this id, which is not reported as an error. SQLite counts matched
// rows, so a rewrite with identical values still gives 1.
Result<std::int32_t> StudentWriter::update(std::int32_t id, const StudentUpsert& student, std::string_view now) {
  update_.reset();
  update_.bind(1, id);
  bind_upsert(update_, kUpdateFirstUpsertParam, student);
  update_.bind(kUpdateUpdatedParam, now);
  if (auto done = update_.run(); !done) return std::unexpected(done.error());
  return conn_->changes();
}

// The lists {3,7} and {} are stored as `[3,7]` and `[]`. An id without a row still yields success,
// since the change count is not looked at.
Status StudentWriter::set_lists(std::int32_t id, const IdList& twins, const IdList& same, const IdList& diff) {
  lists_.reset();
  lists_.bind(1, id).bind(2, id_list_json(twins)).bind(3, id_list_json(same)).bind(4, id_list_json(diff));
  return lists_.run();
}

}  // namespace roster_rows

// School year 2025 and grade 3 give `2025/3`, the audit target for operations on a whole grade.
std::string roster_target_id(std::int32_t school_year, std::int32_t grade) {
  return std::to_string(school_year) + "/" + std::to_string(grade);
}

// ---- Rows ----

IdList read_id_list_column(const db::Stmt& row, int column) {
  // A null column and an unreadable text both end as an empty list, so a caller cannot tell them
  // from a stored `[]`.
  auto text = roster_columns::raw_text(row, column);
  if (!text) return {};
  auto ids = parse_id_list(*text);
  // One bad element costs the whole list: `[1,2.5]` yields no ids rather than just 1.
  return ids ? std::move(*ids) : IdList{};
}

// The view points into a function-local static, so it stays valid until the program ends and
// callers may keep it.
std::string_view student_columns() {
  static const std::string columns = joined_columns();
  return columns;
}

// The statement must stand on a row and must have selected student_columns() from its first column
// on, because fields are matched by position, not by name.
Result<Student> read_student_row(const db::Stmt& row) {
  Student s;
  int column = 0;
  // Each column in record order; the first that does not convert fails the row.
#define CORVILEX_READ(type, field, key)                                  \
  if (auto done = read_field(row, column, s.field); !done)               \
    return std::unexpected(roster_columns::unreadable_row(row, "student", column, done.error())); \
  ++column;
  CORVILEX_STUDENT_FIELDS(CORVILEX_READ)
#undef CORVILEX_READ
  return s;
}

// ---- Storage statements ----

Result<std::int32_t> insert_student(db::Db& conn, std::int32_t school_year, std::int32_t grade,
                                    const StudentUpsert& student, std::string_view now) {
  // Prepares the statement on each call, which suits a single student; loops use run_insert or
  // StudentWriter to prepare it once.
  auto st = conn.prepare(insert_student_sql());
  if (!st) return std::unexpected(st.error());
  return run_insert(conn, *st, school_year, grade, student, now);
}

// Has three outcomes: an error when the database or a column fails, an empty optional when the id
// is unknown, and otherwise the student.
Result<std::optional<Student>> load_student(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(select_student_sql());
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // SQLITE_DONE at once: no student has that id.
  if (!*row) return std::optional<Student>();
  auto s = read_student_row(*st);
  if (!s) return std::unexpected(s.error());
  return std::optional<Student>(std::move(*s));
}

// Deletes the row alone. References to the id in other students' lists and in groups stay, which
// is why delete_student clears those first.
Result<std::int32_t> delete_student_row(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(kDeleteStudentSql);
  if (!st) return std::unexpected(st.error());
  if (auto done = st->bind(1, id).run(); !done) return std::unexpected(done.error());
  return conn.changes();
}

Result<std::int32_t> delete_students_of_grade(db::Db& conn, std::int32_t school_year, std::int32_t grade) {
  auto st = conn.prepare(kDeleteStudentsOfGradeSql);
  if (!st) return std::unexpected(st.error());
  if (auto done = st->bind(1, school_year).bind(2, grade).run(); !done) return std::unexpected(done.error());
  return conn.changes();
}

// ---- Operations of the commands ----

Result<std::vector<Student>> list_students(db::Db& conn, std::int32_t school_year, std::int32_t grade) {
  auto st = conn.prepare(select_students_of_grade_sql());
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade);
  return db::collect_rows(*st, read_student_row);
}

// The result pairs the record built from the input with a fresh read of the row. A failed read
// travels inside the result, so an insert that has taken place is not reported as a failed one.
Result<Stored<Student>> add_student(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                    const StudentUpsert& student) {
  if (auto valid = validate_student(student); !valid) return std::unexpected(valid.error());
  // Taken once, so the stored row and the returned record carry the same time.
  const std::string now = time::now_text();
  auto id = insert_student(platform.conn, school_year, grade, student, now);
  if (!id) return std::unexpected(id.error());
  insert_audit(platform, "CREATE", "student", std::to_string(*id), student.name);
  return Stored<Student>{student_from_upsert(*id, school_year, grade, student, now), load_student(platform.conn, *id)};
}

Result<Stored<Student>> update_student(Platform& platform, std::int32_t id, const StudentUpsert& student) {
  if (auto valid = validate_student(student); !valid) return std::unexpected(valid.error());
  // The record keeps its school year, grade and creation time.
  auto existing = found(load_student(platform.conn, id), kStudentNotFoundMessage);
  if (!existing) return std::unexpected(existing.error());
  const std::string now = time::now_text();
  auto st = platform.conn.prepare(update_student_sql());
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  bind_upsert(*st, kUpdateFirstUpsertParam, student);
  st->bind(kUpdateUpdatedParam, now);
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  // The row was there when it was loaded; no match here means that it vanished before the update
  // ran.
  if (platform.conn.changes() == 0) return fail(ErrorKind::NotFound, kStudentNotFoundMessage);
  insert_audit(platform, "UPDATE", "student", std::to_string(id));
  Student written = student_from_upsert(id, existing->school_year, existing->grade, student, now);
  // student_from_upsert puts `now` into both times, so the creation time has to be restored from
  // the loaded row.
  written.created_at = existing->created_at;
  return Stored<Student>{std::move(written), load_student(platform.conn, id)};
}

// Clears the id from the student lists and the groups before the row goes, all under one commit.
// Each early return inside the block leaves without committing, so the transaction's destructor
// rolls everything back.
Status delete_student(Platform& platform, std::int32_t id) {
  std::int32_t deleted = 0;
  {
    // One transaction: a failure part-way leaves no list half cleaned.
    db::Transaction tx(platform.conn);
    if (!tx.begun()) return std::unexpected(tx.begun().error());
    if (auto cleaned = remove_from_student_lists(platform.conn, id); !cleaned)
      return std::unexpected(cleaned.error());
    if (auto cleaned = remove_member_from_groups(platform.conn, id); !cleaned)
      return std::unexpected(cleaned.error());
    auto n = delete_student_row(platform.conn, id);
    if (!n) return std::unexpected(n.error());
    // Carried out of the block because the missing-row check comes after the commit.
    deleted = *n;
    // Without a row the clean-up of dangling references is still kept.
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }
  // NotFound at this point does not mean that nothing was written: references to the id may have
  // been removed and committed. No audit entry is made in this case.
  if (deleted == 0) return fail(ErrorKind::NotFound, kStudentNotFoundMessage);
  insert_audit(platform, "DELETE", "student", std::to_string(id));
  return {};
}

// A grade without students is a success with 0, and it is audited as well.
Result<std::int32_t> delete_all_students(Platform& platform, std::int32_t school_year, std::int32_t grade) {
  auto n = delete_students_of_grade(platform.conn, school_year, grade);
  if (!n) return std::unexpected(n.error());
  insert_audit(platform, "DELETE_ALL", "student", roster_target_id(school_year, grade), std::to_string(*n));
  return *n;
}

// Validation stops at the first bad row and leaves the old students in place. An empty `rows` is
// accepted and simply empties the grade.
Result<ReplaceResult> replace_students(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                       const std::vector<StudentUpsert>& rows) {
  // Every row is checked before anything is written.
  for (const StudentUpsert& row : rows)
    if (auto valid = validate_student(row); !valid) return std::unexpected(valid.error());
  ReplaceResult result;
  {
    // A deferred SQLite transaction takes the write lock at its first write, which here is the
    // delete that opens the block.
    db::Transaction tx(platform.conn, /*immediate=*/false);
    if (!tx.begun()) return std::unexpected(tx.begun().error());
    auto deleted = delete_students_of_grade(platform.conn, school_year, grade);
    if (!deleted) return std::unexpected(deleted.error());
    result.deleted = *deleted;
    // Prepared once and reused; run_insert resets it for each row.
    auto st = platform.conn.prepare(insert_student_sql());
    if (!st) return std::unexpected(st.error());
    // All rows of one replacement share this creation and update time.
    const std::string now = time::now_text();
    for (const StudentUpsert& row : rows) {
      if (auto id = run_insert(platform.conn, *st, school_year, grade, row, now); !id)
        return std::unexpected(id.error());
      ++result.inserted;
    }
    // A failed COMMIT leaves the transaction to the destructor's ROLLBACK.
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }
  insert_audit(platform, "REPLACE", "student", roster_target_id(school_year, grade),
               "deleted " + std::to_string(result.deleted) + ", inserted " + std::to_string(result.inserted));
  return result;
}

// Returns the sum of the matched rows. Unknown ids add 0 and a repeated id counts each time: for
// {5,5,99}, with 5 stored and 99 not, the result is 2.
Result<std::int32_t> set_confirmed(Platform& platform, const IdList& ids, bool confirmed) {
  std::int32_t changed = 0;
  {
    db::Transaction tx(platform.conn);
    if (!tx.begun()) return std::unexpected(tx.begun().error());
    auto st = platform.conn.prepare(kSetConfirmedSql);
    if (!st) return std::unexpected(st.error());
    const std::string now = time::now_text();
    for (std::int32_t id : ids) {
      st->reset();
      st->bind(1, id).bind(2, flag_value(confirmed)).bind(3, now);
      if (auto done = st->run(); !done) return std::unexpected(done.error());
      // The count covers just the latest statement, so it is added up inside the loop.
      changed += platform.conn.changes();
    }
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }
  insert_audit(platform, confirmed ? "CONFIRM" : "UNCONFIRM", "student", std::nullopt,
               std::to_string(changed) + "명");
  return changed;
}

// A single UPDATE is atomic by itself and needs no explicit transaction. The count includes
// students who already had the requested flag, and their update time moves too.
Result<std::int32_t> set_confirmed_for_grade(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                             bool confirmed) {
  auto st = platform.conn.prepare(kSetConfirmedForGradeSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade).bind(3, flag_value(confirmed)).bind(4, time::now_text());
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  // Read before the audit call, which may run statements of its own on the connection and replace
  // the count.
  const std::int32_t changed = platform.conn.changes();
  insert_audit(platform, confirmed ? "CONFIRM_ALL" : "UNCONFIRM_ALL", "student",
               roster_target_id(school_year, grade), std::to_string(changed) + "명");
  return changed;
}

Result<std::int32_t> count_unconfirmed(db::Db& conn, std::int32_t school_year, std::int32_t grade) {
  auto st = conn.prepare(kCountUnconfirmedSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return 0;
  // COUNT(*) yields one row even when no student matches, so an empty grade arrives here as 0.
  return static_cast<std::int32_t>(st->int64(0));
}

}  // namespace corvilex
