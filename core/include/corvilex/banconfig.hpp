// Case configurations: at most two per school year and grade, case "A" and
// case "B", each one JSON document that the host checks for well-formedness,
// stores byte for byte and hands back unchanged.
//
// The operations taking a Platform are whole command bodies: they run after
// the command's guard, under the platform lock, validate, write, audit and
// answer. The statements on a bare connection are shared with the run storage
// and run on the open connection or inside the caller's transaction.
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

inline constexpr std::string_view kCaseCodeMessage = "CASE 는 A 또는 B";
inline constexpr std::string_view kConfigJsonMessage = "config_json 형식 오류";
inline constexpr std::string_view kBanConfigNotFoundMessage = "기준 없음";

// Exactly the one-character text "A" or "B": no trimming, no case folding.
bool is_case_code(std::string_view code);

// Whether the text is one complete JSON value (object, array, number, string,
// true, false or null) and nothing else but white space. Checked by a
// streaming parse: no tree is built.
bool is_json_text(std::string_view text);

// The audit target id of a case: "<schoolYear>/<grade>/<caseCode>".
std::string case_target_id(std::int32_t school_year, std::int32_t grade, std::string_view case_code);

// One ban_config row as the user interface sees it (created_at stays in the table).
struct BanConfigEntry {
  std::int32_t id = 0;
  std::int32_t school_year = 0;
  std::int32_t grade = 0;
  std::string case_code;
  std::string config_json;  // as stored, never parsed or re-encoded
  std::optional<std::string> executed_at;
  std::string updated_at;

  bool operator==(const BanConfigEntry&) const = default;
};

// The configurations of a school year and grade, case "A" before "B".
Result<std::vector<BanConfigEntry>> list_ban_configs(db::Db& conn, std::int32_t school_year, std::int32_t grade);

// The configuration of the case, or nothing.
Result<std::optional<BanConfigEntry>> load_ban_config(db::Db& conn, std::int32_t school_year, std::int32_t grade,
                                                      std::string_view case_code);

// Checks the case code ("CASE 는 A 또는 B"), then the text ("config_json 형식
// 오류"), upserts the row (an existing one keeps its id, created_at and
// executed_at), audits SAVE/banconfig and answers the configuration as written
// and as read back.
Result<Stored<BanConfigEntry>> save_ban_config(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                               std::string_view case_code, std::string_view config_json);

// In one transaction deletes the configuration (none: NotFound "기준 없음",
// nothing changed) and the case's draft runs; then audits DELETE/banconfig
// with the detail "drafts <n>" when n drafts went with it. The case code is
// not validated: an unknown code matches no row.
Status delete_ban_config(Platform& platform, std::int32_t school_year, std::int32_t grade,
                         std::string_view case_code);

// Stamps the case's executed_at with the local time; no matching row is no error.
Status mark_config_executed(db::Db& conn, std::int32_t school_year, std::int32_t grade, std::string_view case_code);

// Deletes the case's runs whose status is 'DRAFT' and answers how many went.
// Confirmed and archived runs, and runs without a case code, are never touched.
Result<std::int32_t> delete_case_draft_runs(db::Db& conn, std::int32_t school_year, std::int32_t grade,
                                            std::string_view case_code);

}  // namespace corvilex
