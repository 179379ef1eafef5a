// The runs_ commands: stored class assignments and their statuses.
#include <array>

#include "corvilex/runs.hpp"
#include "dispatch/records.hpp"
#include "dispatch/table.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

constexpr std::array<std::string_view, 11> kRunSaveRequestFields{
    "schoolYear", "grade",      "caseCode",   "schoolName", "label", "algoVersion",
    "configJson", "resultJson", "studentIds", "classCount", "note"};

// The record under `req`: required keys must be present and of their type;
// the optional texts read a missing key or null as no value.
Read<RunSaveRequest> read_run_save_request(const Json& value) {
  auto r = RecordReader::open(value, kRunSaveRequestFields, "struct RunSaveRequest");
  if (!r) return std::unexpected(r.error());
  RunSaveRequest req;
  std::string reason;
  // Fields are read in order and the first failure is reported.
  auto take = [&reason](auto read, auto& out) {
    if (!read) {
      reason = std::move(read.error());
      return false;
    }
    out = std::move(*read);
    return true;
  };
  const bool read = take(r->i32("schoolYear"), req.school_year) && take(r->i32("grade"), req.grade) &&
                    take(r->opt_text("caseCode"), req.case_code) &&
                    take(r->opt_text("schoolName"), req.school_name) && take(r->opt_text("label"), req.label) &&
                    take(r->text("algoVersion"), req.algo_version) &&
                    take(r->text("configJson"), req.config_json) &&
                    take(r->text("resultJson"), req.result_json) &&
                    take(r->id_list("studentIds"), req.student_ids) &&
                    take(r->i32("classCount"), req.class_count) && take(r->opt_text("note"), req.note);
  if (!read) return std::unexpected(std::move(reason));
  return req;
}

// The fourteen summary keys, in their fixed order.
Json run_summary_json(const RunSummary& s) {
  Json o = Json::object();
  o["id"] = s.id;
  o["schoolYear"] = s.school_year;
  o["grade"] = s.grade;
  o["caseCode"] = optional_json(s.case_code);
  o["schoolName"] = optional_json(s.school_name);
  o["label"] = optional_json(s.label);
  o["status"] = std::string(run_status_name(s.status));
  o["studentCount"] = s.student_count;
  o["classCount"] = s.class_count;
  o["note"] = optional_json(s.note);
  o["createdBy"] = optional_json(s.created_by);
  o["createdAt"] = s.created_at;
  o["confirmedAt"] = optional_json(s.confirmed_at);
  o["archivedAt"] = optional_json(s.archived_at);
  return o;
}

// {summary, algoVersion, configJson, resultJson, studentIds}; the documents as stored.
Json run_detail_json(const RunDetail& d) {
  Json o = Json::object();
  o["summary"] = run_summary_json(d.summary);
  o["algoVersion"] = d.algo_version;
  o["configJson"] = d.config_json;
  o["resultJson"] = d.result_json;
  o["studentIds"] = d.student_ids;
  return o;
}

Result<Json> summary_answer(Result<RunSummary> summary) {
  if (!summary) return std::unexpected(std::move(summary.error()));
  return run_summary_json(*summary);
}

Result<Json> count_answer(Result<std::int32_t> count) {
  if (!count) return std::unexpected(std::move(count.error()));
  return Json(*count);
}

// A command whose one argument is the run id.
template <class Op>
Prepare by_id(Op op) {
  return [op](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    return Body([op, id = *id](Platform& p) -> Result<Json> { return op(p, id); });
  };
}

}  // namespace

void register_runs_commands(CommandTable& table) {
  table.add("runs_list", Guard::SignedIn, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    return Body([year = scope->school_year, grade = scope->grade](Platform& p) -> Result<Json> {
      auto runs = list_runs(p.conn, year, grade);
      if (!runs) return std::unexpected(runs.error());
      Json list = Json::array();
      for (const RunSummary& s : *runs) list.push_back(run_summary_json(s));
      return list;
    });
  });

  table.add("runs_get", Guard::SignedIn, by_id([](Platform& p, std::int32_t id) -> Result<Json> {
              auto detail = load_run_detail(p.conn, id);
              if (!detail) return std::unexpected(detail.error());
              return run_detail_json(*detail);
            }));

  table.add("runs_save", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto req = call.arg("req", &read_run_save_request);
    if (!req) return std::unexpected(req.error());
    return Body([req = std::move(*req)](Platform& p) -> Result<Json> { return summary_answer(save_run(p, req)); });
  });

  table.add("runs_rename", Guard::Write, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    auto label = call.arg_optional_text("label");
    if (!label) return std::unexpected(label.error());
    auto note = call.arg_optional_text("note");
    if (!note) return std::unexpected(note.error());
    return Body([id = *id, label = std::move(*label), note = std::move(*note)](Platform& p) -> Result<Json> {
      return summary_answer(rename_run(p, id, label, note));
    });
  });

  table.add("runs_confirm", Guard::AdminWrite,
            by_id([](Platform& p, std::int32_t id) { return summary_answer(confirm_run(p, id)); }));
  table.add("runs_unconfirm", Guard::AdminWrite,
            by_id([](Platform& p, std::int32_t id) { return summary_answer(unconfirm_run(p, id)); }));
  table.add("runs_archive", Guard::AdminDelete,
            by_id([](Platform& p, std::int32_t id) { return summary_answer(archive_run(p, id)); }));
  table.add("runs_delete", Guard::AdminDelete, by_id([](Platform& p, std::int32_t id) -> Result<Json> {
              if (auto deleted = delete_run(p, id); !deleted) return std::unexpected(deleted.error());
              return Json(nullptr);
            }));

  table.add("runs_close_semester", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    return Body([year = scope->school_year, grade = scope->grade](Platform& p) -> Result<Json> {
      return count_answer(close_semester(p, year, grade));
    });
  });

  table.add("runs_delete_case_drafts", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    auto case_code = call.arg_text("caseCode");
    if (!case_code) return std::unexpected(case_code.error());
    return Body([year = scope->school_year, grade = scope->grade, case_code = std::move(*case_code)](Platform& p) -> Result<Json> {
      return count_answer(delete_case_drafts(p, year, grade, case_code));
    });
  });
}

}  // namespace corvilex::host::commands
