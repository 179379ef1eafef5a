// Runs: every class assignment the user interface computed (or adjusted by
// hand), kept with the configuration and result documents it was made from,
// the ids of the students it saw, and a status that moves between DRAFT,
// CONFIRMED and ARCHIVED.
//
// The host never interprets a run: both documents are checked for
// well-formedness and stored as received. The operations taking a Platform are
// whole command bodies (after the command's guard, under the platform lock):
// validate, write, audit, then read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/stored.hpp"

namespace corvilex {

struct Platform;

inline constexpr std::string_view kRunNotFoundMessage = "편성 이력 없음";
inline constexpr std::string_view kClassCountMessage = "반 개수는 1 이상";
inline constexpr std::string_view kResultJsonMessage = "result_json 형식 오류";
inline constexpr std::string_view kConfirmDraftOnlyMessage = "DRAFT 상태만 확정할 수 있습니다";
inline constexpr std::string_view kUnconfirmConfirmedOnlyMessage = "확정된 결과만 확정 해제할 수 있습니다";
inline constexpr std::string_view kDeleteConfirmedMessage = "확정된 편성은 삭제할 수 없습니다 (보관 후 삭제)";

enum class RunStatus : std::uint8_t { Draft, Confirmed, Archived };

// "DRAFT", "CONFIRMED" or "ARCHIVED".
std::string_view run_status_name(RunStatus status);
// "CONFIRMED" and "ARCHIVED" are themselves; every other stored text is DRAFT.
RunStatus read_run_status(std::string_view stored);

// A run's student ids, in the order sent, repeats kept.
using RunStudentIds = std::vector<std::int32_t>;

// The compact stored form: "[3,1,3]", "[]" when empty.
std::string run_student_ids_text(const RunStudentIds& ids);
// A JSON array of 32-bit integers (white space allowed) and nothing else;
// anything else is unreadable and gives nothing. Read without building a tree.
std::optional<RunStudentIds> read_run_student_ids(std::string_view text);

// A run without its documents.
struct RunSummary {
  std::int32_t id = 0;
  std::int32_t school_year = 0;
  std::int32_t grade = 0;
  std::optional<std::string> case_code;
  std::optional<std::string> school_name;
  std::optional<std::string> label;
  RunStatus status = RunStatus::Draft;
  std::int32_t student_count = 0;
  std::int32_t class_count = 0;
  std::optional<std::string> note;
  std::optional<std::string> created_by;
  std::string created_at;
  std::optional<std::string> confirmed_at;
  std::optional<std::string> archived_at;

  bool operator==(const RunSummary&) const = default;
};

// A run with its documents, as stored.
struct RunDetail {
  RunSummary summary;
  std::string algo_version;
  std::string config_json;
  std::string result_json;
  RunStudentIds student_ids;  // empty when the stored text is not a readable id list

  bool operator==(const RunDetail&) const = default;
};

// What the user interface sends to store a new run.
struct RunSaveRequest {
  std::int32_t school_year = 0;
  std::int32_t grade = 0;
  std::optional<std::string> case_code;
  std::optional<std::string> school_name;
  std::optional<std::string> label;
  std::string algo_version;
  std::string config_json;
  std::string result_json;
  RunStudentIds student_ids;
  std::int32_t class_count = 0;
  std::optional<std::string> note;

  bool operator==(const RunSaveRequest&) const = default;
};

// ---- Storage on one connection ----

// Every run of the school year and grade, newest id first, of every case and status.
Result<std::vector<RunSummary>> list_runs(db::Db& conn, std::int32_t school_year, std::int32_t grade);
// The summary of that id, or nothing.
Result<std::optional<RunSummary>> load_run_summary(db::Db& conn, std::int32_t id);
// The run with its documents; NotFound "편성 이력 없음".
Result<RunDetail> load_run_detail(db::Db& conn, std::int32_t id);
// Inserts one DRAFT run created by `created_by` at `now`; the new id.
Result<std::int32_t> insert_run(db::Db& conn, const RunSaveRequest& req, const std::optional<std::string>& created_by,
                                std::string_view now);
// CONFIRMED: confirmed_at = now. DRAFT: confirmed_at and archived_at cleared.
// ARCHIVED: archived_at = now (confirmed_at kept). Whether a row changed.
Result<bool> set_run_status(db::Db& conn, std::int32_t id, RunStatus status, std::string_view now);

// ---- Command bodies ----

// Validates in this order: class count, configuration text, result text, case
// code. Then stores the run as DRAFT and, for a case, stamps the case
// configuration as executed, both in one transaction; audits SAVE/run; answers
// the new run as written and as read back.
Result<Stored<RunSummary>> save_run(Platform& platform, const RunSaveRequest& req);
// Sets label and note (absent clears) in every status; audits RENAME/run.
Result<Stored<RunSummary>> rename_run(Platform& platform, std::int32_t id, const std::optional<std::string>& label,
                                      const std::optional<std::string>& note);
// DRAFT -> CONFIRMED; anything else is refused.
Result<Stored<RunSummary>> confirm_run(Platform& platform, std::int32_t id);
// CONFIRMED -> DRAFT; anything else is refused.
Result<Stored<RunSummary>> unconfirm_run(Platform& platform, std::int32_t id);
// Any status -> ARCHIVED (an archived run gets a new archived_at).
Result<Stored<RunSummary>> archive_run(Platform& platform, std::int32_t id);
// Removes a DRAFT or ARCHIVED run; a CONFIRMED one must be archived first.
Status delete_run(Platform& platform, std::int32_t id);
// Archives every run of the school year and grade that is not archived yet,
// with or without a case; the number archived.
Result<std::int32_t> close_semester(Platform& platform, std::int32_t school_year, std::int32_t grade);
// Deletes the case's drafts (the code is not validated); the number deleted.
Result<std::int32_t> delete_case_drafts(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                        std::string_view case_code);

}  // namespace corvilex
