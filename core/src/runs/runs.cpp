/*
 * Keeps the assignment runs of a school year and grade: it saves, lists, renames and deletes them
 * and moves them between draft, confirmed and archived. The functions that take a connection do
 * plain database work, while those that take the platform also enforce the rules and write an
 * audit row once the change has succeeded. Saves, renames and status changes return a summary
 * built in memory together with the same run read back from the database. That in-memory copy has
 * to follow the SQL, so a change to one needs the same change in the other.
 */
#include "corvilex/runs.hpp"

#include "corvilex/audit.hpp"
#include "corvilex/banconfig.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/roster.hpp"
#include "corvilex/time.hpp"

namespace corvilex {

namespace {

// Every query that produces a summary selects exactly these columns, in this order.
#define CORVILEX_RUN_SUMMARY_COLUMNS                                                                               \
  "id, school_year, grade, school_name, label, status, student_count, class_count, note, created_by, created_at, " \
  "confirmed_at, archived_at, case_code"

// Ids fall from row to row, so the newest run comes first.
constexpr char kListRunsSql[] = "SELECT " CORVILEX_RUN_SUMMARY_COLUMNS
                                " FROM assignment_run WHERE school_year = ?1 AND grade = ?2 ORDER BY id DESC";
constexpr char kSelectRunSummarySql[] = "SELECT " CORVILEX_RUN_SUMMARY_COLUMNS " FROM assignment_run WHERE id = ?1";
#undef CORVILEX_RUN_SUMMARY_COLUMNS

// The configuration, result and student list are left out of the summary columns;
// `load_run_detail` fetches them with this second query.
constexpr char kSelectRunDocumentsSql[] =
    "SELECT algo_version, config_json, result_json, student_ids FROM assignment_run WHERE id = ?1";
// A run is always stored as a draft with no confirmation or archive time; the status is part of
// the statement and cannot be passed in.
constexpr char kInsertRunSql[] =
    "INSERT INTO assignment_run (school_year, grade, school_name, label, algo_version, config_json, result_json, "
    "student_ids, student_count, class_count, status, note, created_by, created_at, confirmed_at, archived_at, "
    "case_code) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'DRAFT', ?11, ?12, ?13, NULL, NULL, ?14)";
constexpr char kConfirmRunSql[] = "UPDATE assignment_run SET status = 'CONFIRMED', confirmed_at = ?2 WHERE id = ?1";
// Going back to draft clears both times, so a draft never shows when it was once confirmed.
constexpr char kDraftRunSql[] =
    "UPDATE assignment_run SET status = 'DRAFT', confirmed_at = NULL, archived_at = NULL WHERE id = ?1";
// The confirmation time is left alone, so an archived run still shows whether and when it was
// confirmed.
constexpr char kArchiveRunSql[] = "UPDATE assignment_run SET status = 'ARCHIVED', archived_at = ?2 WHERE id = ?1";
// Runs that are already archived are left out, which keeps their first archive time and keeps them
// out of the number of changed rows.
constexpr char kCloseSemesterSql[] =
    "UPDATE assignment_run SET status = 'ARCHIVED', archived_at = ?3 "
    "WHERE school_year = ?1 AND grade = ?2 AND status <> 'ARCHIVED'";
constexpr char kRenameRunSql[] = "UPDATE assignment_run SET label = ?2, note = ?3 WHERE id = ?1";
constexpr char kDeleteRunSql[] = "DELETE FROM assignment_run WHERE id = ?1";

// Reads by position, so the numbers must follow the shared column list. The case code comes last
// in that list and is therefore column 13, although it is filled in earlier here.
RunSummary read_run_summary_row(const db::Stmt& st) {
  return RunSummary{
      .id = st.int32(0),
      .school_year = st.int32(1),
      .grade = st.int32(2),
      .case_code = st.opt_text(13),
      .school_name = st.opt_text(3),
      .label = st.opt_text(4),
      .status = read_run_status(st.text(5)),
      .student_count = st.int32(6),
      .class_count = st.int32(7),
      .note = st.opt_text(8),
      .created_by = st.opt_text(9),
      .created_at = st.text(10),
      .confirmed_at = st.opt_text(11),
      .archived_at = st.opt_text(12),
  };
}

// Turns an absent run into an error, for callers that cannot go on without one; `load_run_summary`
// itself reports absence as an empty value.
Result<RunSummary> existing_run(db::Db& conn, std::int32_t id) {
  return found(load_run_summary(conn, id), kRunNotFoundMessage);
}

// The summary as written and as read back.
Stored<RunSummary> stored_run(db::Db& conn, RunSummary written) {
  // The id is copied first because a braced list is evaluated from left to right: `written` has
  // already been moved from when the second value is loaded.
  const std::int32_t id = written.id;
  return Stored<RunSummary>{std::move(written), load_run_summary(conn, id)};
}

// The run after set_run_status(status) at `now`.
RunSummary with_status(RunSummary run, RunStatus status, const std::string& now) {
  // Repeats in memory what the status statements do in the table. A confirmed run that is archived
  // keeps its confirmation time, while one returned to draft loses both times.
  run.status = status;
  if (status == RunStatus::Confirmed) run.confirmed_at = now;
  if (status == RunStatus::Archived) run.archived_at = now;
  if (status == RunStatus::Draft) {
    run.confirmed_at.reset();
    run.archived_at.reset();
  }
  return run;
}

// Moves an existing run from `from` (any status when none) to `to`, or refuses with `refusal`.
Result<Stored<RunSummary>> change_status(Platform& platform, std::int32_t id, std::optional<RunStatus> from,
                                         RunStatus to, std::string_view refusal, std::string_view action) {
  // The run is loaded first for two reasons: its current status decides whether the move is
  // allowed, and its other fields go into the returned summary.
  auto run = existing_run(platform.conn, id);
  if (!run) return std::unexpected(run.error());
  if (from && run->status != *from) return fail(ErrorKind::Validation, std::string(refusal));
  // The same time goes to the database and to the in-memory copy; two separate readings could make
  // the written and the stored summary differ.
  const std::string now = time::now_text();
  auto changed = set_run_status(platform.conn, id, to, now);
  if (!changed) return std::unexpected(changed.error());
  // The run existed a moment ago, so an update that matches no row means it has since been
  // removed. This is reported as not found, and no audit row is written.
  if (!*changed) return fail(ErrorKind::NotFound, std::string(kRunNotFoundMessage));
  insert_audit(platform, action, "run", std::to_string(id));
  return stored_run(platform.conn, with_status(std::move(*run), to, now));
}

// Names a whole year and grade as an audit target, for actions on many runs at once: year 2030 and
// grade 2 give "2030/2".
std::string year_grade_target_id(std::int32_t school_year, std::int32_t grade) {
  return std::to_string(school_year) + "/" + std::to_string(grade);
}

}  // namespace

std::string_view run_status_name(RunStatus status) {
  switch (status) {
    case RunStatus::Draft: return "DRAFT";
    case RunStatus::Confirmed: return "CONFIRMED";
    case RunStatus::Archived: return "ARCHIVED";
  }
  // Reached only by a value outside the enumeration, since each named status returns above.
  return "DRAFT";
}

// The reverse of `run_status_name`. The match is exact, and any other text, including "DRAFT"
// itself, reads as a draft.
RunStatus read_run_status(std::string_view stored) {
  if (stored == "CONFIRMED") return RunStatus::Confirmed;
  if (stored == "ARCHIVED") return RunStatus::Archived;
  return RunStatus::Draft;
}

std::string run_student_ids_text(const RunStudentIds& ids) { return id_list_json(ids); }

// Gives nothing when the text is not a readable list, which leaves the caller to choose between an
// error and an empty list.
std::optional<RunStudentIds> read_run_student_ids(std::string_view text) { return parse_id_list(text); }

// A year and grade without runs is not an error; the result is then simply empty.
Result<std::vector<RunSummary>> list_runs(db::Db& conn, std::int32_t school_year, std::int32_t grade) {
  auto st = conn.prepare(kListRunsSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade);
  return db::collect_rows(*st, read_run_summary_row);
}

// Keeps a failed query apart from an absent run: the first is an error, the second a success that
// holds an empty value.
Result<std::optional<RunSummary>> load_run_summary(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(kSelectRunSummarySql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<RunSummary>();
  return std::optional<RunSummary>(read_run_summary_row(*st));
}

// Reads the summary and the documents with two queries. The row can be gone by the second one, so
// its absence is checked again.
Result<RunDetail> load_run_detail(db::Db& conn, std::int32_t id) {
  auto summary = existing_run(conn, id);
  if (!summary) return std::unexpected(summary.error());
  auto st = conn.prepare(kSelectRunDocumentsSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return fail(ErrorKind::NotFound, std::string(kRunNotFoundMessage));
  RunDetail detail;
  detail.summary = std::move(*summary);
  detail.algo_version = st->text(0);
  detail.config_json = st->text(1);
  detail.result_json = st->text(2);
  // An unreadable stored list reads as empty; the rest of the detail stands.
  detail.student_ids = read_run_student_ids(st->text(3)).value_or(RunStudentIds{});
  return detail;
}

// Only stores the request; the checks on class count, JSON and case code are made by `save_run`
// before it calls this.
Result<std::int32_t> insert_run(db::Db& conn, const RunSaveRequest& req, const std::optional<std::string>& created_by,
                                std::string_view now) {
  auto st = conn.prepare(kInsertRunSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, req.school_year)
      .bind(2, req.grade)
      .bind(3, req.school_name)
      .bind(4, req.label)
      .bind(5, req.algo_version)
      .bind(6, req.config_json)
      .bind(7, req.result_json)
      .bind(8, run_student_ids_text(req.student_ids))
      .bind(9, static_cast<std::int64_t>(req.student_ids.size()))
      .bind(10, req.class_count)
      .bind(11, req.note)
      .bind(12, created_by)
      .bind(13, now)
      .bind(14, req.case_code);
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  return static_cast<std::int32_t>(conn.last_insert_rowid());
}

// Writes the status without asking what it was before; which moves are allowed is decided in
// `change_status`. The answer is false when no run has this id.
Result<bool> set_run_status(db::Db& conn, std::int32_t id, RunStatus status, std::string_view now) {
  const char* sql = status == RunStatus::Confirmed  ? kConfirmRunSql
                    : status == RunStatus::Archived ? kArchiveRunSql
                                                    : kDraftRunSql;
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  // The draft statement has no second parameter, so the time is bound only for the other two.
  if (status != RunStatus::Draft) st->bind(2, now);
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  // The count covers matched rows even if their values stay the same, so setting a status again
  // still answers true.
  return conn.changes() > 0;
}

Result<Stored<RunSummary>> save_run(Platform& platform, const RunSaveRequest& req) {
  // All checks on the request come before the transaction, so a refused save does not touch the
  // database.
  if (req.class_count < 1) return fail(ErrorKind::Validation, std::string(kClassCountMessage));
  if (!is_json_text(req.config_json)) return fail(ErrorKind::Validation, std::string(kConfigJsonMessage));
  if (!is_json_text(req.result_json)) return fail(ErrorKind::Validation, std::string(kResultJsonMessage));
  if (req.case_code && !is_case_code(*req.case_code)) return fail(ErrorKind::Validation, std::string(kCaseCodeMessage));

  // Without a signed-in user the run is still saved, with no creator.
  std::optional<std::string> created_by;
  if (platform.session) created_by = platform.session->username;

  const std::string now = time::now_text();
  std::int32_t id = 0;
  {
    // The run and the stamp on its case go together: a failed stamp must not
    // leave a stored draft behind an error, or a retry would store it twice.
    db::Transaction tx(platform.conn);
    if (!tx.begun()) return std::unexpected(tx.begun().error());
    auto inserted = insert_run(platform.conn, req, created_by, now);
    if (!inserted) return std::unexpected(inserted.error());
    id = *inserted;
    // A run without a case code has no case to stamp, and the insert is then the only write in the
    // transaction.
    if (req.case_code) {
      auto stamped = mark_config_executed(platform.conn, req.school_year, req.grade, *req.case_code);
      if (!stamped) return std::unexpected(stamped.error());
    }
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }
  // Comes after the commit, so a save that was rolled back leaves no audit row that claims it
  // happened.
  insert_audit(platform, "SAVE", "run", std::to_string(id), req.label);
  return stored_run(platform.conn, RunSummary{
                                       .id = id,
                                       .school_year = req.school_year,
                                       .grade = req.grade,
                                       .case_code = req.case_code,
                                       .school_name = req.school_name,
                                       .label = req.label,
                                       .status = RunStatus::Draft,
                                       .student_count = static_cast<std::int32_t>(req.student_ids.size()),
                                       .class_count = req.class_count,
                                       .note = req.note,
                                       .created_by = created_by,
                                       .created_at = now,
                                       .confirmed_at = std::nullopt,
                                       .archived_at = std::nullopt,
                                   });
}

// Replaces label and note together. An absent value is written as it is and does not keep the old
// one, so a caller who wants to change one must pass the other again. The run may have any status.
Result<Stored<RunSummary>> rename_run(Platform& platform, std::int32_t id, const std::optional<std::string>& label,
                                      const std::optional<std::string>& note) {
  auto run = existing_run(platform.conn, id);
  if (!run) return std::unexpected(run.error());
  auto st = platform.conn.prepare(kRenameRunSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id).bind(2, label).bind(3, note);
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  // The update matches by id alone, so no change means no such run.
  if (platform.conn.changes() == 0) return fail(ErrorKind::NotFound, std::string(kRunNotFoundMessage));
  insert_audit(platform, "RENAME", "run", std::to_string(id), label);
  run->label = label;
  run->note = note;
  return stored_run(platform.conn, std::move(*run));
}

// Only a draft can be confirmed, so confirming twice is refused and the first confirmation time
// stays.
Result<Stored<RunSummary>> confirm_run(Platform& platform, std::int32_t id) {
  return change_status(platform, id, RunStatus::Draft, RunStatus::Confirmed, kConfirmDraftOnlyMessage, "CONFIRM");
}

// An archived run is refused here as well; only a confirmed one returns to draft.
Result<Stored<RunSummary>> unconfirm_run(Platform& platform, std::int32_t id) {
  return change_status(platform, id, RunStatus::Confirmed, RunStatus::Draft, kUnconfirmConfirmedOnlyMessage,
                       "UNCONFIRM");
}

Result<Stored<RunSummary>> archive_run(Platform& platform, std::int32_t id) {
  // Any status may be archived, so the refusal text is never used and can be empty. Archiving an
  // archived run again succeeds and replaces its archive time.
  return change_status(platform, id, std::nullopt, RunStatus::Archived, {}, "ARCHIVE");
}

Status delete_run(Platform& platform, std::int32_t id) {
  auto run = existing_run(platform.conn, id);
  if (!run) return std::unexpected(run.error());
  // A confirmed run has to be unconfirmed or archived before it can be deleted; drafts and
  // archived runs can go directly.
  if (run->status == RunStatus::Confirmed) return fail(ErrorKind::Validation, std::string(kDeleteConfirmedMessage));
  auto st = platform.conn.prepare(kDeleteRunSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  insert_audit(platform, "DELETE", "run", std::to_string(id));
  return {};
}

// Archives every run of the year and grade that is not archived yet, drafts included, and returns
// how many there were. Having none is a success with 0 and is audited too.
Result<std::int32_t> close_semester(Platform& platform, std::int32_t school_year, std::int32_t grade) {
  auto st = platform.conn.prepare(kCloseSemesterSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade).bind(3, time::now_text());
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  // Read before the audit row is written, because a later write on the connection would replace
  // this count.
  const std::int32_t archived = platform.conn.changes();
  insert_audit(platform, "CLOSE_SEMESTER", "run", year_grade_target_id(school_year, grade), std::to_string(archived));
  return archived;
}

Result<std::int32_t> delete_case_drafts(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                        std::string_view case_code) {
  // Only a case code reaches the database and the audit log.
  if (!is_case_code(case_code)) return fail(ErrorKind::Validation, std::string(kCaseCodeMessage));
  // The number of deleted runs is both returned and audited, and 0 is a valid result.
  auto deleted = delete_case_draft_runs(platform.conn, school_year, grade, case_code);
  if (!deleted) return std::unexpected(deleted.error());
  insert_audit(platform, "DELETE_DRAFTS", "run", case_target_id(school_year, grade, case_code),
               std::to_string(*deleted));
  return *deleted;
}

}  // namespace corvilex
