// Helpers of the roster command tests: a valid StudentUpsert to vary, audit
// rows as plain text, and rows stored with chosen ids.
#pragma once

#include <string>
#include <vector>

#include "command_test_support.hpp"
#include "dispatch/json.hpp"

namespace corvilex::test {

using host::dispatch::Json;

// A StudentUpsert that passes every rule, all 31 keys in order.
inline Json valid_upsert(const std::string& name = "김하나") {
  return Json{{"prevClassNo", 1},       {"prevClassOrder", 1},  {"name", name},          {"gender", "F"},
              {"scoreTotal", nullptr},  {"birthDate", nullptr}, {"address", nullptr},    {"phone", nullptr},
              {"prevSchool", nullptr},  {"engName", nullptr},   {"engLevel", nullptr},   {"vietLevel", nullptr},
              {"studentNo", nullptr},   {"prevClassName", nullptr},                      {"twinIds", Json::array()},
              {"sameBanIds", Json::array()},                    {"diffBanIds", Json::array()},
              {"guideScore", 0},        {"guideNote", nullptr}, {"studyScore", 0},       {"studyNote", nullptr},
              {"specialEdu", false},    {"specialNote", nullptr},                        {"transferType", nullptr},
              {"multiCulture", false},  {"otherFlag", false},   {"welfare", false},      {"teacherChild", false},
              {"notes", nullptr},       {"confirmed", false},   {"excluded", false}};
}

inline std::string error_text(const char* code, const std::string& message) {
  return Json{{"code", code}, {"message", message}}.dump();
}

class RosterFixture : public CommandFixture {
 protected:
  // students_add in a school year and grade; the new id.
  std::int32_t add(const Json& upsert, int year = 2026, int grade = 3) {
    const Json args{{"schoolYear", year}, {"grade", grade}, {"student", upsert}};
    const auto r = call("students_add", args.dump());
    EXPECT_TRUE(r.ok) << r.json;
    return r.ok ? Json::parse(r.json)["id"].get<std::int32_t>() : -1;
  }

  // A student row with a chosen id and raw list texts, written in SQL.
  void put_student(int id, int year, const std::string& twins, const std::string& same, const std::string& diff,
                   const std::string& updated_at = "2000-01-01 00:00:00") {
    exec("INSERT INTO student (id, school_year, grade, name, gender, twin_ids, same_ban_ids, diff_ban_ids, "
         "created_at, updated_at) VALUES (" +
         std::to_string(id) + ", " + std::to_string(year) + ", 3, 's" + std::to_string(id) + "', 'M', '" + twins +
         "', '" + same + "', '" + diff + "', '" + updated_at + "', '" + updated_at + "')");
  }
  void put_group(int id, int year, const std::string& code, const std::string& members,
                 const std::string& updated_at = "2000-01-01 00:00:00") {
    exec("INSERT INTO ban_group (id, school_year, grade, group_code, member_ids, created_at, updated_at) VALUES (" +
         std::to_string(id) + ", " + std::to_string(year) + ", 3, '" + code + "', '" + members + "', '" +
         updated_at + "', '" + updated_at + "')");
  }

  // One text column of one row.
  std::string query_text(const std::string& sql) {
    std::string out = "<none>";
    with_platform([&](Platform& p) {
      auto st = p.conn.prepare(sql);
      ASSERT_TRUE(st) << st.error().message;
      auto row = st->step();
      ASSERT_TRUE(row) << row.error().message;
      if (*row) out = st->is_null(0) ? "<null>" : st->text(0);
    });
    return out;
  }

  // Audit rows after `after_id`, each "ACTION target target_id detail username"
  // with "-" for NULL.
  std::vector<std::string> audit_rows(std::int64_t after_id = 0) {
    std::vector<std::string> out;
    with_platform([&](Platform& p) {
      auto st = p.conn.prepare(
          "SELECT action, target, target_id, detail, username FROM audit_log WHERE id > ?1 ORDER BY id");
      ASSERT_TRUE(st);
      st->bind(1, after_id);
      while (true) {
        auto row = st->step();
        ASSERT_TRUE(row);
        if (!*row) break;
        std::string line;
        for (int c = 0; c < 5; ++c) {
          if (c) line += ' ';
          line += st->is_null(c) ? "-" : st->text(c);
        }
        out.push_back(line);
      }
    });
    return out;
  }
  std::int64_t last_audit_id() { return query_int("SELECT COALESCE(MAX(id), 0) FROM audit_log"); }
};

}  // namespace corvilex::test
