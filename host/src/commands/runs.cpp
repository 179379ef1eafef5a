// The runs_ commands: stored class assignments and their statuses.
#include <array>

#include "corvilex/runs.hpp"
#include "commands/list_records.hpp"
#include "dispatch/bodies.hpp"
#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

constexpr std::array<std::string_view, 11> kRunSaveRequestFields{
    "schoolYear", "grade",      "caseCode",   "schoolName", "label", "algoVersion",
    "configJson", "resultJson", "studentIds", "classCount", "note"};

// The record under `req`: required keys must be present and of their type;
// the optional texts read a missing key or null as no value.
Read<RunSaveRequest> read_run_save_request(const Json& value) {
  RecordReader r(value, kRunSaveRequestFields, "struct RunSaveRequest");
  RunSaveRequest req;
  r.field("schoolYear", req.school_year);
  r.field("grade", req.grade);
  r.field("caseCode", req.case_code);
  r.field("schoolName", req.school_name);
  r.field("label", req.label);
  r.field("algoVersion", req.algo_version);
  r.field("configJson", req.config_json);
  r.field("resultJson", req.result_json);
  r.field("studentIds", req.student_ids);
  r.field("classCount", req.class_count);
  r.field("note", req.note);
  // The request is moved into the result, so it must not be used after this.
  return r.result(std::move(req));
}

// {summary, algoVersion, configJson, resultJson, studentIds}; the documents as stored.
Json run_detail_json(const RunDetail& d) {
  Json o = Json::object();
  // Nests the same summary object that saving and renaming answer, so a new summary key shows up
  // here too.
  o["summary"] = run_summary_json(d.summary);
  o["algoVersion"] = d.algo_version;
  o["configJson"] = d.config_json;
  o["resultJson"] = d.result_json;
  o["studentIds"] = d.student_ids;
  return o;
}

}  // namespace

void register_runs_commands(CommandTable& table) {
  // The list carries summaries only; configuration, result and student ids come from runs_get for
  // one run at a time.
  table.add_text("runs_list", Guard::SignedIn, list_text_in_scope(&list_runs, &write_run_summary));

  table.add("runs_get", Guard::SignedIn, by_id([](Platform& p, std::int32_t id) {
              // A plain read, so it needs just the connection and uses answer; the commands below
              // that change a run take the whole platform and use answer_stored to return the
              // summary.
              return answer(load_run_detail(p.conn, id), &run_detail_json);
            }));

  // The school year and grade are part of the record here, so there is no separate scope argument.
  table.add("runs_save", Guard::AdminWrite,
            args(record_arg("req", &read_run_save_request)).body([](Platform& p, const RunSaveRequest& req) {
              return answer_stored(save_run(p, req), &run_summary_json);
            }));

  // Asks for Write, not AdminWrite as saving and confirming do. Label and note have the same type,
  // so their order in args must match the body.
  table.add("runs_rename", Guard::Write,
            args(int_arg("id"), optional_text_arg("label"), optional_text_arg("note"))
                .body([](Platform& p, std::int32_t id, const std::optional<std::string>& label,
                         const std::optional<std::string>& note) {
                  return answer_stored(rename_run(p, id, label, note), &run_summary_json);
                }));

  table.add("runs_confirm", Guard::AdminWrite, by_id([](Platform& p, std::int32_t id) {
              return answer_stored(confirm_run(p, id), &run_summary_json);
            }));
  table.add("runs_unconfirm", Guard::AdminWrite, by_id([](Platform& p, std::int32_t id) {
              return answer_stored(unconfirm_run(p, id), &run_summary_json);
            }));
  // Archiving asks for the same guard as deletion, yet the run still exists afterwards and its
  // summary is the answer.
  table.add("runs_archive", Guard::AdminDelete, by_id([](Platform& p, std::int32_t id) {
              return answer_stored(archive_run(p, id), &run_summary_json);
            }));
  table.add("runs_delete", Guard::AdminDelete,
            by_id([](Platform& p, std::int32_t id) { return answer_done(delete_run(p, id)); }));

  // Works on a whole school year and grade instead of one run id, so it answers a count rather
  // than a summary.
  table.add("runs_close_semester", Guard::AdminWrite, args(&scope_arg).body([](Platform& p, const Scope& scope) {
    return answer_count(close_semester(p, scope.school_year, scope.grade));
  }));

  // Narrows the scope by case code and also answers a count.
  table.add("runs_delete_case_drafts", Guard::AdminWrite,
            args(&scope_arg, text_arg("caseCode")).body([](Platform& p, const Scope& scope, const std::string& case_code) {
              return answer_count(delete_case_drafts(p, scope.school_year, scope.grade, case_code));
            }));
}

}  // namespace corvilex::host::commands
