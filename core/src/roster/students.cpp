#include "corvilex/roster_students.hpp"

#include "columns.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/roster_groups.hpp"
#include "corvilex/time.hpp"

namespace corvilex {

namespace {

#define CORVILEX_STUDENT_COLUMNS                                                                                    \
  "id, school_year, grade, prev_class_no, prev_class_order, name, gender, score_total, birth_date, address, "      \
  "phone, prev_school, eng_name, eng_level, viet_level, student_no, prev_class_name, twin_ids, same_ban_ids, "     \
  "diff_ban_ids, guide_score, guide_note, study_score, study_note, special_edu, special_note, transfer_type, "      \
  "multi_culture, other_flag, welfare, teacher_child, notes, confirmed, excluded, created_at, updated_at"

static_assert(std::string_view(CORVILEX_STUDENT_COLUMNS) == std::string_view(kStudentColumns));

constexpr char kSelectStudentsOfGradeSql[] =
    "SELECT " CORVILEX_STUDENT_COLUMNS
    " FROM student WHERE school_year = ?1 AND grade = ?2 ORDER BY prev_class_no, prev_class_order, id";
constexpr char kSelectStudentSql[] = "SELECT " CORVILEX_STUDENT_COLUMNS " FROM student WHERE id = ?1";

// The 31 written values in record order from ?3, then both times ?34.
constexpr char kInsertStudentSql[] =
    "INSERT INTO student (school_year, grade, prev_class_no, prev_class_order, name, gender, score_total, "
    "birth_date, address, phone, prev_school, eng_name, eng_level, viet_level, student_no, prev_class_name, "
    "twin_ids, same_ban_ids, diff_ban_ids, guide_score, guide_note, study_score, study_note, special_edu, "
    "special_note, transfer_type, multi_culture, other_flag, welfare, teacher_child, notes, confirmed, excluded, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
    "?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?34)";

// The 31 written values in record order from ?2; school year, grade and
// creation time never change.
constexpr char kUpdateStudentSql[] =
    "UPDATE student SET prev_class_no = ?2, prev_class_order = ?3, name = ?4, gender = ?5, score_total = ?6, "
    "birth_date = ?7, address = ?8, phone = ?9, prev_school = ?10, eng_name = ?11, eng_level = ?12, "
    "viet_level = ?13, student_no = ?14, prev_class_name = ?15, twin_ids = ?16, same_ban_ids = ?17, "
    "diff_ban_ids = ?18, guide_score = ?19, guide_note = ?20, study_score = ?21, study_note = ?22, "
    "special_edu = ?23, special_note = ?24, transfer_type = ?25, multi_culture = ?26, other_flag = ?27, "
    "welfare = ?28, teacher_child = ?29, notes = ?30, confirmed = ?31, excluded = ?32, updated_at = ?33 "
    "WHERE id = ?1";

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

constexpr char kSetConfirmedSql[] = "UPDATE student SET confirmed = ?2, updated_at = ?3 WHERE id = ?1";
constexpr char kSetConfirmedForGradeSql[] =
    "UPDATE student SET confirmed = ?3, updated_at = ?4 WHERE school_year = ?1 AND grade = ?2";
constexpr char kCountUnconfirmedSql[] =
    "SELECT COUNT(*) FROM student WHERE school_year = ?1 AND grade = ?2 AND confirmed = 0";

std::int64_t flag_value(bool b) { return b ? 1 : 0; }

// Binds the 31 written values in record order, the first at `first`.
void bind_upsert(db::Stmt& st, int first, const StudentUpsert& s) {
  int i = first;
  st.bind(i++, s.prev_class_no);
  st.bind(i++, s.prev_class_order);
  st.bind(i++, s.name);
  st.bind(i++, s.gender);
  st.bind(i++, s.score_total);
  st.bind(i++, s.birth_date);
  st.bind(i++, s.address);
  st.bind(i++, s.phone);
  st.bind(i++, s.prev_school);
  st.bind(i++, s.eng_name);
  st.bind(i++, s.eng_level);
  st.bind(i++, s.viet_level);
  st.bind(i++, s.student_no);
  st.bind(i++, s.prev_class_name);
  st.bind(i++, id_list_json(s.twin_ids));
  st.bind(i++, id_list_json(s.same_ban_ids));
  st.bind(i++, id_list_json(s.diff_ban_ids));
  st.bind(i++, s.guide_score);
  st.bind(i++, s.guide_note);
  st.bind(i++, s.study_score);
  st.bind(i++, s.study_note);
  st.bind(i++, flag_value(s.special_edu));
  st.bind(i++, s.special_note);
  st.bind(i++, s.transfer_type);
  st.bind(i++, flag_value(s.multi_culture));
  st.bind(i++, flag_value(s.other_flag));
  st.bind(i++, flag_value(s.welfare));
  st.bind(i++, flag_value(s.teacher_child));
  st.bind(i++, s.notes);
  st.bind(i++, flag_value(s.confirmed));
  st.bind(i++, flag_value(s.excluded));
}

// Runs an insert on an already prepared statement (so that a replacement
// prepares it once); the new id.
Result<std::int32_t> run_insert(db::Db& conn, db::Stmt& st, std::int32_t school_year, std::int32_t grade,
                                const StudentUpsert& student, std::string_view now) {
  st.reset();
  st.bind(1, school_year).bind(2, grade);
  bind_upsert(st, 3, student);
  st.bind(34, now);
  if (auto done = st.run(); !done) return std::unexpected(done.error());
  return static_cast<std::int32_t>(conn.last_insert_rowid());
}

// The ids of one stored list with `id` removed, as text to store back: the
// stored text itself when it holds no `id`, or when it cannot be read (an
// unreadable list is left as it is rather than emptied).
struct ListCleanup {
  std::string text;
  bool changed = false;
};
ListCleanup clean_list(const std::optional<std::string>& stored, std::int32_t id) {
  if (!stored) return {};
  auto ids = parse_id_list(*stored);
  if (!ids || !contains_id(*ids, id)) return {*stored, false};
  return {id_list_json(remove_id(*ids, id)), true};
}

// Removes `id` from the twin and request lists of every student, of any
// school year and grade. Lists that change are rewritten; others are not.
Status remove_from_student_lists(db::Db& conn, std::int32_t id) {
  struct Rewrite {
    std::int32_t id;
    std::string twins, same, diff;
  };
  std::vector<Rewrite> rewrites;
  {
    auto st = conn.prepare(kSelectReferencingStudentsSql);
    if (!st) return std::unexpected(st.error());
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

}  // namespace

std::string roster_target_id(std::int32_t school_year, std::int32_t grade) {
  return std::to_string(school_year) + "/" + std::to_string(grade);
}

// ---- Rows ----

IdList read_id_list_column(const db::Stmt& row, int column) {
  auto text = roster_columns::raw_text(row, column);
  if (!text) return {};
  auto ids = parse_id_list(*text);
  return ids ? std::move(*ids) : IdList{};
}

Result<Student> read_student_row(const db::Stmt& row) {
  namespace c = roster_columns;
  Student s;
  // Each column in record order; the first that does not convert fails the row.
#define CORVILEX_READ(field, reader, column)                   \
  do {                                                         \
    auto v = c::reader(row, column);                           \
    if (!v) return std::unexpected(std::move(v.error()));      \
    s.field = std::move(*v);                                   \
  } while (false)
  CORVILEX_READ(id, i32, 0);
  CORVILEX_READ(school_year, i32, 1);
  CORVILEX_READ(grade, i32, 2);
  CORVILEX_READ(prev_class_no, opt_i32, 3);
  CORVILEX_READ(prev_class_order, opt_i32, 4);
  CORVILEX_READ(name, text, 5);
  CORVILEX_READ(gender, text, 6);
  CORVILEX_READ(score_total, opt_finite_real, 7);
  CORVILEX_READ(birth_date, opt_text, 8);
  CORVILEX_READ(address, opt_text, 9);
  CORVILEX_READ(phone, opt_text, 10);
  CORVILEX_READ(prev_school, opt_text, 11);
  CORVILEX_READ(eng_name, opt_text, 12);
  CORVILEX_READ(eng_level, opt_text, 13);
  CORVILEX_READ(viet_level, opt_text, 14);
  CORVILEX_READ(student_no, opt_text, 15);
  CORVILEX_READ(prev_class_name, opt_text, 16);
  s.twin_ids = read_id_list_column(row, 17);
  s.same_ban_ids = read_id_list_column(row, 18);
  s.diff_ban_ids = read_id_list_column(row, 19);
  CORVILEX_READ(guide_score, i32, 20);
  CORVILEX_READ(guide_note, opt_text, 21);
  CORVILEX_READ(study_score, i32, 22);
  CORVILEX_READ(study_note, opt_text, 23);
  CORVILEX_READ(special_edu, flag, 24);
  CORVILEX_READ(special_note, opt_text, 25);
  CORVILEX_READ(transfer_type, opt_text, 26);
  CORVILEX_READ(multi_culture, flag, 27);
  CORVILEX_READ(other_flag, flag, 28);
  CORVILEX_READ(welfare, flag, 29);
  CORVILEX_READ(teacher_child, flag, 30);
  CORVILEX_READ(notes, opt_text, 31);
  CORVILEX_READ(confirmed, flag, 32);
  CORVILEX_READ(excluded, flag, 33);
  CORVILEX_READ(created_at, text, 34);
  CORVILEX_READ(updated_at, text, 35);
#undef CORVILEX_READ
  return s;
}

// ---- Storage statements ----

Result<std::int32_t> insert_student(db::Db& conn, std::int32_t school_year, std::int32_t grade,
                                    const StudentUpsert& student, std::string_view now) {
  auto st = conn.prepare(kInsertStudentSql);
  if (!st) return std::unexpected(st.error());
  return run_insert(conn, *st, school_year, grade, student, now);
}

Result<std::optional<Student>> load_student(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(kSelectStudentSql);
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
  auto st = conn.prepare(kSelectStudentsOfGradeSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade);
  return db::collect_rows(*st, read_student_row);
}

Result<Stored<Student>> add_student(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                    const StudentUpsert& student) {
  if (auto valid = validate_student(student); !valid) return std::unexpected(valid.error());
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
  auto st = platform.conn.prepare(kUpdateStudentSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  bind_upsert(*st, 2, student);
  st->bind(33, now);
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  if (platform.conn.changes() == 0) return fail(ErrorKind::NotFound, kStudentNotFoundMessage);
  insert_audit(platform, "UPDATE", "student", std::to_string(id));
  Student written = student_from_upsert(id, existing->school_year, existing->grade, student, now);
  written.created_at = existing->created_at;
  return Stored<Student>{std::move(written), load_student(platform.conn, id)};
}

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
    deleted = *n;
    // Without a row the clean-up of dangling references is still kept.
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }
  if (deleted == 0) return fail(ErrorKind::NotFound, kStudentNotFoundMessage);
  insert_audit(platform, "DELETE", "student", std::to_string(id));
  return {};
}

Result<std::int32_t> delete_all_students(Platform& platform, std::int32_t school_year, std::int32_t grade) {
  auto n = delete_students_of_grade(platform.conn, school_year, grade);
  if (!n) return std::unexpected(n.error());
  insert_audit(platform, "DELETE_ALL", "student", roster_target_id(school_year, grade), std::to_string(*n));
  return *n;
}

Result<ReplaceResult> replace_students(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                       const std::vector<StudentUpsert>& rows) {
  // Every row is checked before anything is written.
  for (const StudentUpsert& row : rows)
    if (auto valid = validate_student(row); !valid) return std::unexpected(valid.error());
  ReplaceResult result;
  {
    db::Transaction tx(platform.conn, /*immediate=*/false);
    if (!tx.begun()) return std::unexpected(tx.begun().error());
    auto deleted = delete_students_of_grade(platform.conn, school_year, grade);
    if (!deleted) return std::unexpected(deleted.error());
    result.deleted = *deleted;
    auto st = platform.conn.prepare(kInsertStudentSql);
    if (!st) return std::unexpected(st.error());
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
      changed += platform.conn.changes();
    }
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }
  insert_audit(platform, confirmed ? "CONFIRM" : "UNCONFIRM", "student", std::nullopt,
               std::to_string(changed) + "명");
  return changed;
}

Result<std::int32_t> set_confirmed_for_grade(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                             bool confirmed) {
  auto st = platform.conn.prepare(kSetConfirmedForGradeSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade).bind(3, flag_value(confirmed)).bind(4, time::now_text());
  if (auto done = st->run(); !done) return std::unexpected(done.error());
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
  return static_cast<std::int32_t>(st->int64(0));
}

}  // namespace corvilex
