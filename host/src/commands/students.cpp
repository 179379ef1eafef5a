// The students_* commands: the roster of one school year and grade.
//
// Guards: reading needs a sign-in; writing needs require_write (require_delete
// for deletions). Deleting one student serves only the roster upload, which
// the screens offer to administrators alone, so the host asks the same
// (require_admin, then require_delete); deleting or replacing a whole roster
// is for administrators too.
#include "commands/students_records.hpp"
#include "corvilex/roster_students.hpp"
#include "dispatch/table.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

Json students_json(const std::vector<Student>& students) {
  Json list = Json::array();
  for (const Student& s : students) list.push_back(student_json(s));
  return list;
}

// {deleted, inserted}, in that order.
Json replace_result_json(const ReplaceResult& r) {
  Json o = Json::object();
  o["deleted"] = r.deleted;
  o["inserted"] = r.inserted;
  return o;
}

template <class T, class F>
Result<Json> answer(Result<T> outcome, F&& to_json) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return to_json(*outcome);
}

Result<Json> answer_count(Result<std::int32_t> outcome) {
  return answer(std::move(outcome), [](std::int32_t n) { return Json(n); });
}

}  // namespace

void register_students_commands(CommandTable& table) {
  table.add("students_list", Guard::SignedIn, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    return Body([scope = *scope](Platform& p) -> Result<Json> {
      return answer(list_students(p.conn, scope.school_year, scope.grade), students_json);
    });
  });

  table.add("students_add", Guard::Write, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    auto student = call.arg("student", &read_student_upsert);
    if (!student) return std::unexpected(student.error());
    return Body([scope = *scope, student = std::move(*student)](Platform& p) -> Result<Json> {
      return answer(add_student(p, scope.school_year, scope.grade, student), student_json);
    });
  });

  table.add("students_update", Guard::Write, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    auto student = call.arg("student", &read_student_upsert);
    if (!student) return std::unexpected(student.error());
    return Body([id = *id, student = std::move(*student)](Platform& p) -> Result<Json> {
      return answer(update_student(p, id, student), student_json);
    });
  });

  table.add("students_delete", Guard::AdminDelete, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    return Body([id = *id](Platform& p) -> Result<Json> {
      if (auto deleted = delete_student(p, id); !deleted) return std::unexpected(deleted.error());
      return Json(nullptr);
    });
  });

  table.add("students_delete_all", Guard::AdminDelete, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    return Body([scope = *scope](Platform& p) -> Result<Json> {
      return answer_count(delete_all_students(p, scope.school_year, scope.grade));
    });
  });

  table.add("students_replace", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    auto rows = call.arg("rows", &read_student_upserts);
    if (!rows) return std::unexpected(rows.error());
    return Body([scope = *scope, rows = std::move(*rows)](Platform& p) -> Result<Json> {
      return answer(replace_students(p, scope.school_year, scope.grade, rows), replace_result_json);
    });
  });

  table.add("students_set_confirmed", Guard::Write, [](const Call& call) -> Arg<Body> {
    auto ids = call.arg_id_list("ids");
    if (!ids) return std::unexpected(ids.error());
    auto confirmed = call.arg_bool("confirmed");
    if (!confirmed) return std::unexpected(confirmed.error());
    return Body([ids = std::move(*ids), confirmed = *confirmed](Platform& p) -> Result<Json> {
      return answer_count(set_confirmed(p, ids, confirmed));
    });
  });

  table.add("students_set_confirmed_all", Guard::Write, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    auto confirmed = call.arg_bool("confirmed");
    if (!confirmed) return std::unexpected(confirmed.error());
    return Body([scope = *scope, confirmed = *confirmed](Platform& p) -> Result<Json> {
      return answer_count(set_confirmed_for_grade(p, scope.school_year, scope.grade, confirmed));
    });
  });

  table.add("students_unconfirmed_count", Guard::SignedIn, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    return Body([scope = *scope](Platform& p) -> Result<Json> {
      return answer_count(count_unconfirmed(p.conn, scope.school_year, scope.grade));
    });
  });
}

}  // namespace corvilex::host::commands
