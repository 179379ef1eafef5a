// banconfig_list, banconfig_save and banconfig_delete through the real
// dispatcher on a real encrypted database.
#include <gtest/gtest.h>

#include "runs_test_support.hpp"

using namespace corvilex;

namespace {

// Drives the ban configuration commands with JSON arguments and checks their replies against the
// ban_config rows, the assignment runs and the audit log. The helpers build the argument object
// with school year 2025 and grade 3 as defaults, so a test spells out only what departs from that
// scope. save and remove hand back the raw reply so that refusals can be compared as text, while
// saved and list expect success and return parsed JSON. A test signs in before calling a command,
// because listing needs a session and saving or deleting needs an administrator.
class BanConfigCommands : public test::RunsFixture {
 protected:
  // The configuration travels as a string inside the argument object, and the outer dump escapes
  // it. Malformed text such as "{" therefore arrives intact and is judged by the command, not by
  // the argument parser.
  host::CommandReply save(std::string_view case_code, std::string_view config_json, std::int32_t year = 2025,
                          std::int32_t grade = 3) {
    return call("banconfig_save",
                Json{{"schoolYear", year}, {"grade", grade}, {"caseCode", case_code}, {"configJson", config_json}}
                    .dump());
  }
  // A failed save is recorded but does not stop the helper: the reply is parsed all the same, so
  // the caller then holds the error value instead of an entry.
  Json saved(std::string_view case_code, std::string_view config_json, std::int32_t year = 2025,
             std::int32_t grade = 3) {
    const auto r = save(case_code, config_json, year, grade);
    EXPECT_TRUE(r.ok) << r.json;
    return Json::parse(r.json);
  }
  host::CommandReply remove(std::string_view case_code, std::int32_t year = 2025, std::int32_t grade = 3) {
    return call("banconfig_delete", Json{{"schoolYear", year}, {"grade", grade}, {"caseCode", case_code}}.dump());
  }
  // Entries come back sorted by case code, so tests may take A as element 0 and B as element 1
  // when both are stored.
  Json list(std::int32_t year = 2025, std::int32_t grade = 3) {
    return ok_json("banconfig_list", Json{{"schoolYear", year}, {"grade", grade}}.dump());
  }
};

// B is saved before A, so the expected order A, B cannot come from insertion order.
TEST_F(BanConfigCommands, ListsCasesInOrderWithTheEntryKeysInOrder) {
  sign_in(Role::Admin);
  EXPECT_EQ(list().dump(), "[]");
  saved("B", R"({"distributeType":"HYBRID"})");
  saved("A", "{}");
  saved("A", "{}", 2025, 4);  // another grade
  const Json entries = list();
  // The lines below index into the array, so a wrong size has to end the test here.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["caseCode"], "A");
  EXPECT_EQ(entries[1]["caseCode"], "B");
  std::vector<std::string> keys;
  for (const auto& [key, value] : entries[1].items()) keys.push_back(key);
  // Comparing the whole vector fixes names, number and order of the keys at once. It works because
  // Json keeps the order in which keys were written.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "schoolYear", "grade", "caseCode", "configJson", "executedAt",
                                            "updatedAt"}));
  EXPECT_EQ(entries[1]["schoolYear"], 2025);
  EXPECT_EQ(entries[1]["grade"], 3);
  EXPECT_EQ(entries[1]["configJson"], R"({"distributeType":"HYBRID"})");
  // The time stays null until a run of the case has been saved.
  EXPECT_TRUE(entries[1]["executedAt"].is_null());
  // Reading writes no audit row.
  EXPECT_EQ(audit_of("banconfig").size(), 3u);
}

// Any JSON value is accepted as a configuration, not just an object. The text is checked for
// syntax but must not be written out again from a parsed value: 1.50e0 would then come back as
// 1.5.
TEST_F(BanConfigCommands, StoresTheTextByteForByte) {
  sign_in(Role::Admin);
  // Spacing, key order, escapes, number spelling and non-ASCII text all survive.
  const std::string texts[] = {
      "{ \"b\" : 1,\n\t\"a\":\"\\u00e9 한글 \\\"q\\\"\", \"n\": 1.50e0 , \"z\":[ ] }",
      "[1, 2, 3]",
      "42",
      "\"CASE\"",
      "null",
      "  true  ",
  };
  for (const std::string& text : texts) {
    const Json entry = saved("A", text);
    EXPECT_EQ(entry["configJson"].get<std::string>(), text);
    EXPECT_EQ(list()[0]["configJson"].get<std::string>(), text);
    // Reading the column directly catches a conversion on writing that the read path would undo.
    EXPECT_EQ(query_text("SELECT config_json FROM ban_config WHERE case_code = 'A'"), text);
  }
}

// Two checks in a fixed order: first the case code, then the JSON syntax. A request that fails
// both reports the code.
TEST_F(BanConfigCommands, RefusesBadCaseCodesBeforeBadTextAndStoresNothing) {
  sign_in(Role::Admin);
  struct Case {
    const char* case_code;
    const char* text;
    const char* message;
  };
  // Case codes are compared exactly, so lower case, surrounding blanks and the empty string are
  // refused. The text has to be one complete JSON value: blank text, trailing content, comments
  // and NaN are all format errors.
  const Case cases[] = {
      {"a", "{}", "CASE 는 A 또는 B"},
      {"AB", "{}", "CASE 는 A 또는 B"},
      {" A", "{}", "CASE 는 A 또는 B"},
      {"A ", "{}", "CASE 는 A 또는 B"},
      {"", "{}", "CASE 는 A 또는 B"},
      {"C", "{", "CASE 는 A 또는 B"},  // the code is reported, not the text
      {"A", "{", "config_json 형식 오류"},
      {"A", "", "config_json 형식 오류"},
      {"A", "   ", "config_json 형식 오류"},
      {"A", "{} x", "config_json 형식 오류"},
      {"A", "{}{}", "config_json 형식 오류"},
      {"A", "{'a':1}", "config_json 형식 오류"},
      {"A", "[1,]", "config_json 형식 오류"},
      {"A", "NaN", "config_json 형식 오류"},
      {"B", "{\"a\":1} // note", "config_json 형식 오류"},
  };
  for (const Case& c : cases) {
    const auto r = save(c.case_code, c.text);
    EXPECT_FALSE(r.ok) << c.case_code << " " << c.text;
    EXPECT_EQ(r.json, error_json("Validation", c.message)) << c.case_code << " " << c.text;
  }
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ban_config"), 0);
  // The refused saves leave no audit row either.
  EXPECT_EQ(audit_count(), 0);
}

// A save for an existing year, grade and case updates the row in place. The id, created_at and
// executed_at survive, while the text and updated_at are renewed.
TEST_F(BanConfigCommands, SavingAgainKeepsIdCreatedAndExecutedTimes) {
  sign_in(Role::Admin);
  const Json first = saved("A", R"({"classCount":4})");
  EXPECT_TRUE(first["executedAt"].is_null());
  // Age the row so that renewed and kept times can be told apart.
  exec("UPDATE ban_config SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00', "
       "executed_at = '2020-01-02 00:00:00'");
  const Json second = saved("A", R"({"classCount":5})");
  EXPECT_EQ(second["id"], first["id"]);
  EXPECT_EQ(second["configJson"], R"({"classCount":5})");
  EXPECT_EQ(second["executedAt"], "2020-01-02 00:00:00");
  // The timestamps run from year down to second with fixed widths, so comparing them as strings
  // compares the times.
  EXPECT_GT(second["updatedAt"].get<std::string>(), "2020-01-01 00:00:00");
  EXPECT_EQ(query_text("SELECT created_at FROM ban_config"), "2020-01-01 00:00:00");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ban_config"), 1);
  // Each save is audited with the case as target and no detail.
  const auto rows = audit_of("banconfig");
  // Two saves give two rows. The UPDATE above goes straight to the database, past the commands,
  // and is not audited.
  ASSERT_EQ(rows.size(), 2u);
  for (const AuditEntry& row : rows) {
    EXPECT_EQ(row.action, "SAVE");
    // The target is school year, grade and case code joined by slashes.
    EXPECT_EQ(row.target_id, "2025/3/A");
    EXPECT_EQ(row.detail, std::nullopt);
    EXPECT_EQ(row.username, "admin");
  }
}

// Saving a run stamps the configuration whose year, grade and case all match. The first two runs
// each miss one of these, so A must still be null before the third run is saved.
TEST_F(BanConfigCommands, ExecutedAtIsStampedByARunOfThatCaseOnly) {
  sign_in(Role::Admin);
  saved("A", "{}");
  saved("B", "{}");
  save_run(2025, 3, nullptr);  // no case: stamps nothing
  save_run(2025, 4, "A");      // another grade
  EXPECT_TRUE(list()[0]["executedAt"].is_null());
  const std::int32_t run = save_run(2025, 3, "A");
  const Json entries = list();
  const Json detail = ok_json("runs_get", Json{{"id", run}}.dump());
  // The comparison below reads the value as a string, which would throw on null.
  ASSERT_TRUE(entries[0]["executedAt"].is_string());
  // Stamped with the time of the save (within the second it took).
  EXPECT_GE(entries[0]["executedAt"].get<std::string>(), detail["summary"]["createdAt"].get<std::string>());
  EXPECT_TRUE(entries[1]["executedAt"].is_null());
  // A run for a case without a configuration is stored all the same.
  ok("runs_save", Json{{"req", run_request(2026, 1, "B")}}.dump());
}

// Deleting a configuration also deletes the draft runs of the same year, grade and case. Confirmed
// and archived runs stay, as do runs of another case, of no case or of another grade, so the setup
// holds one run of each sort.
TEST_F(BanConfigCommands, DeleteTakesTheCaseDraftsAndKeepsEverythingElse) {
  sign_in(Role::Admin);
  saved("A", "{}");
  saved("B", "{}");
  const std::int32_t draft1 = save_run(2025, 3, "A");
  const std::int32_t draft2 = save_run(2025, 3, "A");
  const std::int32_t confirmed = save_run(2025, 3, "A");
  // Confirming takes the run out of the drafts, and that alone is what saves it from the delete
  // below.
  ok("runs_confirm", Json{{"id", confirmed}}.dump());
  const std::int32_t archived = save_run(2025, 3, "A");
  ok("runs_archive", Json{{"id", archived}}.dump());
  const std::int32_t other_case = save_run(2025, 3, "B");
  const std::int32_t no_case = save_run(2025, 3, nullptr);
  const std::int32_t other_grade = save_run(2025, 4, "A");

  const auto r = remove("A");
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "null");

  EXPECT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0]["caseCode"], "B");
  for (std::int32_t gone : {draft1, draft2})
    EXPECT_EQ(call_id("runs_get", gone).json, error_json("NotFound", "편성 이력 없음"));
  for (std::int32_t kept : {confirmed, archived, other_case, no_case, other_grade})
    EXPECT_TRUE(call_id("runs_get", kept).ok) << kept;
  // The kept run still names its case although the configuration is gone.
  EXPECT_EQ(ok_json("runs_get", Json{{"id", confirmed}}.dump())["summary"]["caseCode"], "A");

  auto rows = audit_of("banconfig");
  // back() on an empty vector is undefined, so the test must stop here if no rows came.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().action, "DELETE");
  EXPECT_EQ(rows.back().target_id, "2025/3/A");
  // Four runs of 2025/3/A were saved, but one was confirmed and one archived, which leaves draft1
  // and draft2 to be counted.
  EXPECT_EQ(rows.back().detail, "drafts 2");

  ASSERT_TRUE(remove("B").ok);
  rows = audit_of("banconfig");
  EXPECT_EQ(rows.back().target_id, "2025/3/B");
  // The run saved for B was left alone by the first delete and is the one draft counted here.
  EXPECT_EQ(rows.back().detail, "drafts 1");
  EXPECT_FALSE(call_id("runs_get", other_case).ok);

  // Without drafts there is no detail.
  saved("A", "{}", 2026, 1);
  ASSERT_TRUE(remove("A", 2026, 1).ok);
  rows = audit_of("banconfig");
  EXPECT_EQ(rows.back().target_id, "2026/1/A");
  EXPECT_EQ(rows.back().detail, std::nullopt);
}

// Unlike saving, deleting does not validate the case code: "C", "a" and the empty string are
// simply not found. "A" is missing too, because its configuration exists for grade 4 only.
TEST_F(BanConfigCommands, DeleteOfAMissingCaseIsNotFoundAndAuditsNothing) {
  sign_in(Role::Admin);
  saved("A", "{}", 2025, 4);
  const std::int32_t draft = save_run(2025, 3, "A");
  // Taken after the setup, since the save above writes an audit row of its own.
  const auto before = audit_count();
  for (const char* code : {"A", "C", "a", ""}) {
    const auto r = remove(code);
    EXPECT_FALSE(r.ok) << code;
    EXPECT_EQ(r.json, error_json("NotFound", "기준 없음")) << code;
  }
  EXPECT_EQ(audit_count(), before);
  // The drafts of a case without a configuration are untouched.
  EXPECT_TRUE(call_id("runs_get", draft).ok);
}

// The configuration, its drafts and the audit row go together or not at all. A trigger makes the
// draft deletion fail, and everything must then look as it did before the call.
TEST_F(BanConfigCommands, DeleteIsAllOrNothing) {
  sign_in(Role::Admin);
  saved("A", "{}");
  const std::int32_t draft = save_run(2025, 3, "A");
  // Deleting the drafts fails inside the transaction.
  exec("CREATE TRIGGER no_run_delete BEFORE DELETE ON assignment_run BEGIN SELECT RAISE(ABORT, 'run delete refused'); "
       "END");
  const auto before = audit_count();
  const auto r = remove("A");
  EXPECT_FALSE(r.ok);
  // The text raised by the trigger reaches the caller as the message of a Db error.
  EXPECT_EQ(r.json, error_json("Db", "run delete refused"));
  EXPECT_EQ(list().size(), 1u);
  EXPECT_TRUE(call_id("runs_get", draft).ok);
  EXPECT_EQ(audit_count(), before);
  // The connection is usable again afterwards (no transaction left open).
  exec("DROP TRIGGER no_run_delete");
  EXPECT_TRUE(remove("A").ok);
}

// Listing needs any signed-in user, while saving and deleting need an administrator.
TEST_F(BanConfigCommands, GuardsByRole) {
  struct Case {
    const char* command;
    std::string args;
  };
  const std::string scope = R"("schoolYear":2025,"grade":3)";
  const Case cases[] = {
      {"banconfig_list", "{" + scope + "}"},
      {"banconfig_save", "{" + scope + R"(,"caseCode":"A","configJson":"{}"})"},
      {"banconfig_delete", "{" + scope + R"(,"caseCode":"A"})"},
  };
  // Nobody signed in: every command.
  for (const Case& c : cases)
    EXPECT_EQ(call(c.command, c.args).json, error_json("Unauthorized", "로그인이 필요합니다")) << c.command;
  // A user may list only, also with a bad case code (the guard comes first).
  sign_in(Role::User);
  EXPECT_EQ(ok(cases[0].command, cases[0].args), "[]");
  for (const Case& c : {cases[1], cases[2]})
    EXPECT_EQ(call(c.command, c.args).json, error_json("Forbidden", "관리자 권한이 필요합니다")) << c.command;
  // Both the case code and the text are invalid here, yet the role is what gets reported, so a
  // user learns nothing about the validity of the input.
  EXPECT_EQ(save("x", "{").json, error_json("Forbidden", "관리자 권한이 필요합니다"));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ban_config"), 0);
  EXPECT_EQ(audit_count(), 0);
}

TEST_F(BanConfigCommands, ArgumentsAreReadStrictly) {
  sign_in(Role::Admin);
  struct Case {
    const char* command;
    const char* args;
    const char* refusal;
  };
  const Case cases[] = {
      {"banconfig_save", R"({"schoolYear":2025,"grade":3,"caseCode":"A"})",
       "invalid args `configJson` for command `banconfig_save`: command banconfig_save missing required key "
       "configJson"},
      {"banconfig_save", R"({"schoolYear":2025,"grade":3,"caseCode":"A","configJson":{"a":1}})",
       "invalid args `configJson` for command `banconfig_save`: invalid type: map, expected a string"},
      {"banconfig_save", R"({"schoolYear":2025,"grade":3,"caseCode":null,"configJson":"{}"})",
       "invalid args `caseCode` for command `banconfig_save`: invalid type: null, expected a string"},
      {"banconfig_delete", R"({"schoolYear":2025,"grade":"3","caseCode":"A"})",
       "invalid args `grade` for command `banconfig_delete`: invalid type: string \"3\", expected i32"},
      {"banconfig_list", R"({"schoolYear":2025.0,"grade":3})",
       "invalid args `schoolYear` for command `banconfig_list`: invalid type: floating point `2025.0`, expected i32"},
  };
  // An unreadable argument is answered with a bare JSON string, not with the object of code and
  // message that the command's own errors use. The expected text is therefore dumped as a string.
  for (const Case& c : cases) EXPECT_EQ(call(c.command, c.args).json, Json(c.refusal).dump()) << c.args;
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ban_config"), 0);
}

}  // namespace
