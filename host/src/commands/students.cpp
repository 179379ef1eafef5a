// The students_* commands: the roster of one school year and grade.
//
// Guards: reading needs a sign-in; writing needs require_write (require_delete
// for deletions). Deleting one student serves only the roster upload, which
// the screens offer to administrators alone, so the host asks the same
// (require_admin, then require_delete); deleting or replacing a whole roster
// is for administrators too.
#include "commands/students_records.hpp"
#include "corvilex/roster_students.hpp"
#include "corvilex/roster_upload.hpp"
#include "dispatch/bodies.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// {deleted, inserted}, in that order.
Json replace_result_json(const ReplaceResult& r) {
  Json o = Json::object();
  o["deleted"] = r.deleted;
  o["inserted"] = r.inserted;
  return o;
}

// {inserted, updated, deleted}, in that order.
Json upload_result_json(const UploadResult& r) {
  Json o = Json::object();
  o["inserted"] = r.inserted;
  o["updated"] = r.updated;
  o["deleted"] = r.deleted;
  return o;
}

}  // namespace

void register_students_commands(CommandTable& table) {
  table.add_text("students_list", Guard::SignedIn, list_text_in_scope(&list_students, &write_student));

  table.add("students_add", Guard::Write,
            args(&scope_arg, record_arg("student", &read_student_upsert))
                .body([](Platform& p, const Scope& scope, const StudentUpsert& student) {
                  return answer_stored(add_student(p, scope.school_year, scope.grade, student), &student_json);
                }));

  table.add("students_update", Guard::Write,
            args(int_arg("id"), record_arg("student", &read_student_upsert))
                .body([](Platform& p, std::int32_t id, const StudentUpsert& student) {
                  return answer_stored(update_student(p, id, student), &student_json);
                }));

  table.add("students_delete", Guard::AdminDelete,
            by_id([](Platform& p, std::int32_t id) { return answer_done(delete_student(p, id)); }));

  table.add("students_delete_all", Guard::AdminDelete, args(&scope_arg).body([](Platform& p, const Scope& scope) {
    return answer_count(delete_all_students(p, scope.school_year, scope.grade));
  }));

  table.add("students_replace", Guard::AdminWrite,
            args(&scope_arg, record_arg("rows", &read_student_upserts))
                .body([](Platform& p, const Scope& scope, const std::vector<StudentUpsert>& rows) {
                  return answer(replace_students(p, scope.school_year, scope.grade, rows), &replace_result_json);
                }));

  // The whole upload of a roster workbook in one transaction; for
  // administrators, like the upload box that sends it.
  table.add("students_upload", Guard::AdminWrite,
            args(&scope_arg, record_arg("plan", &read_upload_plan))
                .body([](Platform& p, const Scope& scope, const UploadPlan& plan) {
                  return answer(apply_upload_plan(p, scope.school_year, scope.grade, plan),
                                &upload_result_json);
                }));

  table.add("students_set_confirmed", Guard::Write,
            args(id_list_arg("ids"), bool_arg("confirmed"))
                .body([](Platform& p, const std::vector<std::int32_t>& ids, bool confirmed) {
                  return answer_count(set_confirmed(p, ids, confirmed));
                }));

  table.add("students_set_confirmed_all", Guard::Write,
            args(&scope_arg, bool_arg("confirmed")).body([](Platform& p, const Scope& scope, bool confirmed) {
              return answer_count(set_confirmed_for_grade(p, scope.school_year, scope.grade, confirmed));
            }));

  table.add("students_unconfirmed_count", Guard::SignedIn, args(&scope_arg).body([](Platform& p, const Scope& scope) {
    return answer_count(count_unconfirmed(p.conn, scope.school_year, scope.grade));
  }));
}

}  // namespace corvilex::host::commands
