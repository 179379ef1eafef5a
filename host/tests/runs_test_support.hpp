// Helpers of the case-configuration and run command tests: audit rows, single
// texts from the database, and a run save request with sensible defaults.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_test_support.hpp"
#include "corvilex/audit.hpp"

namespace corvilex::test {

class RunsFixture : public CommandFixture {
 protected:
  using Json = host::dispatch::Json;

  // The audit rows of one target word, oldest first.
  std::vector<AuditEntry> audit_of(std::string_view target) {
    std::vector<AuditEntry> out;
    with_platform([&](Platform& p) {
      auto rows = list_audit(p.conn, AUDIT_LIST_MAX);
      ASSERT_TRUE(rows) << rows.error().message;
      for (auto it = rows->rbegin(); it != rows->rend(); ++it)
        if (it->target == target) out.push_back(*it);
    });
    return out;
  }
  std::int64_t audit_count() { return query_int("SELECT COUNT(*) FROM audit_log"); }

  // One text column of one row, or nothing for NULL.
  std::optional<std::string> query_text(const std::string& sql) {
    std::optional<std::string> out;
    with_platform([&](Platform& p) {
      auto st = p.conn.prepare(sql);
      ASSERT_TRUE(st) << st.error().message;
      auto row = st->step();
      ASSERT_TRUE(row && *row) << sql;
      out = st->opt_text(0);
    });
    return out;
  }

  // The error object a failed call answers.
  static std::string error_json(const char* code, std::string_view message) {
    return Json{{"code", code}, {"message", std::string(message)}}.dump();
  }

  // A valid RunSaveRequest; callers override keys.
  static Json run_request(std::int32_t year = 2025, std::int32_t grade = 3, Json case_code = "A") {
    return Json{{"schoolYear", year},
                {"grade", grade},
                {"caseCode", std::move(case_code)},
                {"schoolName", "코르빌중학교"},
                {"label", "1차"},
                {"algoVersion", "v2-ts-hybrid-jqv-1"},
                {"configJson", R"({"classCount":4})"},
                {"resultJson", R"({"studentToBan":{"1":1,"2":2}})"},
                {"studentIds", Json::array({1, 2})},
                {"classCount", 4},
                {"note", nullptr}};
  }

  // Saves a run as the signed-in administrator; its id.
  std::int32_t save_run(const Json& req) {
    Json answer = ok_json("runs_save", Json{{"req", req}}.dump());
    return answer.value("id", 0);
  }
  std::int32_t save_run(std::int32_t year = 2025, std::int32_t grade = 3, Json case_code = "A") {
    return save_run(run_request(year, grade, std::move(case_code)));
  }

  // A call with one `id` argument.
  host::CommandReply call_id(std::string_view command, std::int32_t id) {
    return call(command, Json{{"id", id}}.dump());
  }
};

}  // namespace corvilex::test
