// The runs_ commands through the real dispatcher on a real encrypted database:
// saving, reading, the status rules, the guards and the audit rows.
#include <gtest/gtest.h>

#include <map>

#include "runs_test_support.hpp"

using namespace corvilex;

namespace {

// Unlike the group tests, these sign in themselves, because the role is part of what many of them
// check.
class RunsCommands : public test::RunsFixture {
 protected:
  // Reads the run back through runs_get, so a test compares the stored state and not just a
  // command's own reply. Somebody must be signed in.
  Json summary_of(std::int32_t id) { return ok_json("runs_get", Json{{"id", id}}.dump())["summary"]; }
  // Returns the raw reply, so refusals can be compared as text.
  host::CommandReply save_req(const Json& req) { return call("runs_save", Json{{"req", req}}.dump()); }
};

TEST_F(RunsCommands, SaveStoresADraftAndAnswersItsSummary) {
  // A named administrator, so that createdBy and the audit user name can be told from a default.
  sign_in(Role::Admin, "kim");
  Json req = run_request();
  req["note"] = "메모";
  // Unsorted and with a repeat, to show that the ids are neither sorted nor reduced.
  req["studentIds"] = Json::array({3, 1, 3});
  const Json s = ok_json("runs_save", Json{{"req", req}}.dump());
  std::vector<std::string> keys;
  for (const auto& [key, value] : s.items()) keys.push_back(key);
  // The order of the keys is part of the check, not just their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "schoolYear", "grade", "caseCode", "schoolName", "label", "status",
                                            "studentCount", "classCount", "note", "createdBy", "createdAt",
                                            "confirmedAt", "archivedAt"}));
  EXPECT_EQ(s["schoolYear"], 2025);
  EXPECT_EQ(s["grade"], 3);
  EXPECT_EQ(s["caseCode"], "A");
  EXPECT_EQ(s["schoolName"], "코르빌중학교");
  EXPECT_EQ(s["label"], "1차");
  EXPECT_EQ(s["status"], "DRAFT");
  EXPECT_EQ(s["studentCount"], 3);  // repeats counted
  EXPECT_EQ(s["classCount"], 4);
  EXPECT_EQ(s["note"], "메모");
  EXPECT_EQ(s["createdBy"], "kim");
  // A date of 10 characters, a space and a time of 8 make 19.
  EXPECT_EQ(s["createdAt"].get<std::string>().size(), 19u);
  EXPECT_TRUE(s["confirmedAt"].is_null());
  EXPECT_TRUE(s["archivedAt"].is_null());

  const std::int32_t id = s["id"];
  // The column holds compact JSON in the order sent.
  EXPECT_EQ(query_text("SELECT student_ids FROM assignment_run WHERE id = " + std::to_string(id)), "[3,1,3]");
  const Json d = ok_json("runs_get", Json{{"id", id}}.dump());
  keys.clear();
  for (const auto& [key, value] : d.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"summary", "algoVersion", "configJson", "resultJson", "studentIds"}));
  // The save answers the very summary that a later read gives, stamps included.
  EXPECT_EQ(d["summary"], s);
  EXPECT_EQ(d["algoVersion"], "v2-ts-hybrid-jqv-1");
  EXPECT_EQ(d["configJson"], R"({"classCount":4})");
  EXPECT_EQ(d["resultJson"], R"({"studentToBan":{"1":1,"2":2}})");
  EXPECT_EQ(d["studentIds"], Json::array({3, 1, 3}));

  // Saving writes one audit row, with the label as its detail.
  const auto rows = audit_of("run");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, "SAVE");
  EXPECT_EQ(rows[0].target_id, std::to_string(id));
  EXPECT_EQ(rows[0].detail, "1차");
  EXPECT_EQ(rows[0].username, "kim");
}

TEST_F(RunsCommands, SaveKeepsDocumentsAsSentAndReadsOptionalKeysAsNull) {
  sign_in(Role::Admin);
  // The spacing, the line break, the escape and the number form would all change if the documents
  // were parsed and written again, so equality below shows that the text itself is stored.
  const std::string config = "{ \"classCount\" : 4 ,\n \"name\":\"\\uD55C 반\" }";
  const std::string result = "[ {\"a\" : 1.0e2} , null ]";
  // Leaves out caseCode, schoolName, label and note, and adds an unknown key, which must not cause
  // a refusal.
  const Json req = {{"schoolYear", 2025}, {"grade", 1},          {"algoVersion", "jqv-auto-legacy-1"},
                    {"configJson", config}, {"resultJson", result}, {"studentIds", Json::array()},
                    {"classCount", 1},      {"unknownKey", "ignored"}};
  const Json s = ok_json("runs_save", Json{{"req", req}}.dump());
  EXPECT_TRUE(s["caseCode"].is_null());
  EXPECT_TRUE(s["schoolName"].is_null());
  EXPECT_TRUE(s["label"].is_null());
  EXPECT_TRUE(s["note"].is_null());
  // A run without students is accepted, while a class count below 1 is not.
  EXPECT_EQ(s["studentCount"], 0);
  const std::int32_t id = s["id"];
  EXPECT_EQ(query_text("SELECT student_ids FROM assignment_run WHERE id = " + std::to_string(id)), "[]");
  const Json d = ok_json("runs_get", Json{{"id", id}}.dump());
  EXPECT_EQ(d["configJson"].get<std::string>(), config);
  EXPECT_EQ(d["resultJson"].get<std::string>(), result);
  EXPECT_EQ(d["studentIds"], Json::array());
  // No label: the audit row has no detail.
  EXPECT_EQ(audit_of("run").back().detail, std::nullopt);
}

TEST_F(RunsCommands, SaveValidatesInOrderAfterTheGuardAndStoresNothingOnRefusal) {
  struct Case {
    Role role;
    // Keys to overwrite in an otherwise valid request.
    std::vector<std::pair<const char*, Json>> changes;
    std::string answer;
  };
  // Several cases carry more than one fault, and the answer names the first check that fails:
  // role, class count, config, result, case. For example, a broken config with an empty result and
  // case "C" is answered with the config message.
  const Case cases[] = {
      // The role is refused before anything in the request is looked at.
      {Role::User, {{"classCount", 0}, {"configJson", "{"}}, error_json("Forbidden", "관리자 권한이 필요합니다")},
      {Role::Admin, {{"classCount", 0}, {"configJson", "{"}}, error_json("Validation", "반 개수는 1 이상")},
      {Role::Admin, {{"classCount", -3}}, error_json("Validation", "반 개수는 1 이상")},
      {Role::Admin,
       {{"configJson", "{"}, {"resultJson", ""}, {"caseCode", "C"}},
       error_json("Validation", "config_json 형식 오류")},
      {Role::Admin, {{"resultJson", ""}, {"caseCode", "C"}}, error_json("Validation", "result_json 형식 오류")},
      {Role::Admin, {{"resultJson", "{\"a\":1} trailing"}}, error_json("Validation", "result_json 형식 오류")},
      {Role::Admin, {{"caseCode", "C"}}, error_json("Validation", "CASE 는 A 또는 B")},
      {Role::Admin, {{"caseCode", "a"}}, error_json("Validation", "CASE 는 A 또는 B")},
      {Role::Admin, {{"caseCode", ""}}, error_json("Validation", "CASE 는 A 또는 B")},
  };
  for (const Case& c : cases) {
    sign_in(c.role);
    // A fresh valid request each time, so the faults of one case do not carry over to the next.
    Json req = run_request();
    for (const auto& [key, value] : c.changes) req[key] = value;
    const auto r = save_req(req);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, c.answer) << req.dump();
  }
  sign_out();
  // The request is valid here, so the missing session is the sole ground for refusal.
  EXPECT_EQ(save_req(run_request()).json, error_json("Unauthorized", "로그인이 필요합니다"));
  // Counted once after all the refusals, so a row left by any of them would show.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM assignment_run"), 0);
  EXPECT_EQ(audit_count(), 0);
}

TEST_F(RunsCommands, SaveRequestIsReadStrictly) {
  sign_in(Role::Admin);
  struct Case {
    const char* key;
    Json value;  // null here means: remove the key
    // This flag, not the null, decides. algoVersion is erased and reported as missing, while
    // resultJson is really sent as null and refused for its type.
    bool remove;
    std::string reason;
  };
  const std::string prefix = "invalid args `req` for command `runs_save`: ";
  // An element's position counts from 0: in [1, 2.5] the faulty one is element 1.
  const Case cases[] = {
      {"algoVersion", nullptr, true, "missing field `algoVersion`"},
      {"studentIds", nullptr, true, "missing field `studentIds`"},
      {"resultJson", nullptr, false, "field `resultJson`: invalid type: null, expected a string"},
      {"studentIds", Json::array({1, 2.5}), false,
       "field `studentIds`: element 1: invalid type: floating point `2.5`, expected i32"},
      {"classCount", "4", false, "field `classCount`: invalid type: string \"4\", expected i32"},
      {"configJson", Json::object(), false, "field `configJson`: invalid type: map, expected a string"},
      {"caseCode", 1, false, "field `caseCode`: invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    Json req = run_request();
    if (c.remove)
      req.erase(c.key);
    else
      req[c.key] = c.value;
    const auto r = save_req(req);
    // Such refusals are a plain JSON string, unlike the code and message objects of the validation
    // rules.
    EXPECT_EQ(r.json, Json(prefix + c.reason).dump()) << c.key;
  }
  // Without the req key as a whole the wording differs from that for a field missing inside it.
  EXPECT_EQ(call("runs_save", "{}").json,
            Json("invalid args `req` for command `runs_save`: command runs_save missing required key req").dump());
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM assignment_run"), 0);
}

// Saving a run also stamps executed_at on the saved configuration of the same year, grade and
// case. If the stamp fails, the run must go too.
TEST_F(RunsCommands, SaveAndStampAreOneTransaction) {
  sign_in(Role::Admin);
  // Supplies the configuration row to be stamped. Without a row to update, the trigger below would
  // not fire and the save would succeed.
  ok("banconfig_save", R"({"schoolYear":2025,"grade":3,"caseCode":"A","configJson":"{}"})");
  // Makes just the stamp fail, with a text that can be recognised in the reply.
  exec("CREATE TRIGGER no_stamp BEFORE UPDATE OF executed_at ON ban_config BEGIN SELECT RAISE(ABORT, 'stamp "
       "refused'); END");
  // Taken after the configuration was saved, so whatever that wrote to the audit is left out.
  const auto before = audit_count();
  const auto r = save_req(run_request());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.json, error_json("Db", "stamp refused"));
  // No run is left behind the error, so a retry cannot store it twice.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM assignment_run"), 0);
  EXPECT_EQ(audit_count(), before);
  // With the trigger gone the same request passes, which shows that the trigger alone caused the
  // failure.
  exec("DROP TRIGGER no_stamp");
  save_run();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM assignment_run"), 1);
}

// What each status command does to a run in each status.
TEST_F(RunsCommands, StatusTransitionTable) {
  // ArchivedConfirmed is a run that was confirmed before it was archived. Its status reads
  // ARCHIVED like the other, but it keeps its confirmedAt.
  enum class Start { Draft, Confirmed, Archived, ArchivedConfirmed };
  struct Case {
    Start start;
    const char* command;
    const char* refusal;        // nullptr: allowed
    const char* status_after;   // the status afterwards (nullptr: removed)
    bool confirmed_at;          // confirmedAt present afterwards
    bool archived_at;           // archivedAt present afterwards
  };
  const char* kConfirmRefused = "DRAFT 상태만 확정할 수 있습니다";
  const char* kUnconfirmRefused = "확정된 결과만 확정 해제할 수 있습니다";
  const char* kDeleteRefused = "확정된 편성은 삭제할 수 없습니다 (보관 후 삭제)";
  // Four starts by four commands, sixteen rows. Confirm needs a draft and unconfirm a confirmed
  // run; archive is allowed from each start, even when already archived; delete is refused for a
  // confirmed run alone.
  const Case cases[] = {
      {Start::Draft, "runs_confirm", nullptr, "CONFIRMED", true, false},
      {Start::Draft, "runs_unconfirm", kUnconfirmRefused, "DRAFT", false, false},
      {Start::Draft, "runs_archive", nullptr, "ARCHIVED", false, true},
      {Start::Draft, "runs_delete", nullptr, nullptr, false, false},
      {Start::Confirmed, "runs_confirm", kConfirmRefused, "CONFIRMED", true, false},
      {Start::Confirmed, "runs_unconfirm", nullptr, "DRAFT", false, false},
      {Start::Confirmed, "runs_archive", nullptr, "ARCHIVED", true, true},
      {Start::Confirmed, "runs_delete", kDeleteRefused, "CONFIRMED", true, false},
      {Start::Archived, "runs_confirm", kConfirmRefused, "ARCHIVED", false, true},
      {Start::Archived, "runs_unconfirm", kUnconfirmRefused, "ARCHIVED", false, true},
      {Start::Archived, "runs_archive", nullptr, "ARCHIVED", false, true},
      {Start::Archived, "runs_delete", nullptr, nullptr, false, false},
      {Start::ArchivedConfirmed, "runs_confirm", kConfirmRefused, "ARCHIVED", true, true},
      {Start::ArchivedConfirmed, "runs_unconfirm", kUnconfirmRefused, "ARCHIVED", true, true},
      {Start::ArchivedConfirmed, "runs_archive", nullptr, "ARCHIVED", true, true},
      {Start::ArchivedConfirmed, "runs_delete", nullptr, nullptr, false, false},
  };
  const std::map<std::string, std::string> actions = {{"runs_confirm", "CONFIRM"},
                                                      {"runs_unconfirm", "UNCONFIRM"},
                                                      {"runs_archive", "ARCHIVE"},
                                                      {"runs_delete", "DELETE"}};
  sign_in(Role::Admin);
  for (const Case& c : cases) {
    const std::string where = std::string(c.command) + " from start " + std::to_string(static_cast<int>(c.start));
    // A new run for each row, so no case depends on what an earlier command did.
    const std::int32_t id = save_run();
    // Confirming has to come before archiving, because an archived run cannot be confirmed.
    if (c.start == Start::Confirmed || c.start == Start::ArchivedConfirmed) ok("runs_confirm", Json{{"id", id}}.dump());
    if (c.start == Start::Archived || c.start == Start::ArchivedConfirmed) ok("runs_archive", Json{{"id", id}}.dump());
    // Age the stamps so that renewed ones can be told from kept ones.
    exec("UPDATE assignment_run SET confirmed_at = CASE WHEN confirmed_at IS NULL THEN NULL ELSE '2020-01-01 "
         "00:00:00' END, archived_at = CASE WHEN archived_at IS NULL THEN NULL ELSE '2020-01-01 00:00:00' END");
    // Counted after the set-up commands, which write audit rows of their own.
    const auto audit_before = audit_of("run").size();

    const auto r = call_id(c.command, id);
    if (c.refusal) {
      EXPECT_EQ(r.json, error_json("Validation", c.refusal)) << where;
      // A refused command leaves no audit row.
      EXPECT_EQ(audit_of("run").size(), audit_before) << where;
    } else {
      // Fatal, because the reply is parsed as a record further down.
      ASSERT_TRUE(r.ok) << where << ": " << r.json;
      const auto rows = audit_of("run");
      ASSERT_EQ(rows.size(), audit_before + 1) << where;
      EXPECT_EQ(rows.back().action, actions.at(c.command)) << where;
      EXPECT_EQ(rows.back().target_id, std::to_string(id)) << where;
      // Status commands record no detail, even though the run has a label.
      EXPECT_EQ(rows.back().detail, std::nullopt) << where;
    }
    // An accepted delete: the run can no longer be read, so the checks of its summary are skipped.
    if (!c.status_after) {
      EXPECT_EQ(r.json, "null") << where;
      EXPECT_EQ(call_id("runs_get", id).json, error_json("NotFound", "편성 이력 없음")) << where;
      continue;
    }
    const Json s = summary_of(id);
    if (!c.refusal && std::string(c.command) != "runs_delete") {
      // The command's reply equals a fresh read, so a caller need not fetch the run again.
      EXPECT_EQ(Json::parse(r.json), s) << where;
    }
    EXPECT_EQ(s["status"], c.status_after) << where;
    EXPECT_EQ(s["confirmedAt"].is_string(), c.confirmed_at) << where;
    EXPECT_EQ(s["archivedAt"].is_string(), c.archived_at) << where;
    // A change stamps the time it sets; everything else keeps its time.
    const bool stamps_confirm = !c.refusal && std::string(c.command) == "runs_confirm";
    // Archiving an archived run sets a new time: the stamp aged to 2020 must be gone afterwards.
    const bool stamps_archive = !c.refusal && std::string(c.command) == "runs_archive";
    // A null differs from the 2020 text as well and would pass for a renewed stamp, so only
    // present times are compared.
    if (s["confirmedAt"].is_string()) {
      EXPECT_EQ(s["confirmedAt"] != "2020-01-01 00:00:00", stamps_confirm) << where;
    }
    if (s["archivedAt"].is_string()) {
      EXPECT_EQ(s["archivedAt"] != "2020-01-01 00:00:00", stamps_archive) << where;
    }
  }
}

// Follows one run through the whole path: confirmed, delete refused, archived, unconfirm refused,
// deleted. By the table above, unconfirming it first would also have made it deletable, as a
// draft.
TEST_F(RunsCommands, AConfirmedRunIsDeletedOnlyAfterArchiving) {
  sign_in(Role::Admin);
  const std::int32_t id = save_run();
  ok("runs_confirm", Json{{"id", id}}.dump());
  EXPECT_EQ(call_id("runs_confirm", id).json, error_json("Validation", "DRAFT 상태만 확정할 수 있습니다"));
  EXPECT_EQ(call_id("runs_delete", id).json,
            error_json("Validation", "확정된 편성은 삭제할 수 없습니다 (보관 후 삭제)"));
  ok("runs_archive", Json{{"id", id}}.dump());
  EXPECT_EQ(call_id("runs_unconfirm", id).json, error_json("Validation", "확정된 결과만 확정 해제할 수 있습니다"));
  EXPECT_EQ(ok("runs_delete", Json{{"id", id}}.dump()), "null");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM assignment_run"), 0);
}

TEST_F(RunsCommands, UnknownIdsAreNotFound) {
  sign_in(Role::Admin);
  // A run exists, so NotFound is due to the id and not to an empty table.
  save_run();
  const auto before = audit_count();
  // These five take nothing but an id; rename is called apart because it also carries a label.
  for (const char* command : {"runs_get", "runs_confirm", "runs_unconfirm", "runs_archive", "runs_delete"})
    EXPECT_EQ(call_id(command, 999).json, error_json("NotFound", "편성 이력 없음")) << command;
  EXPECT_EQ(call("runs_rename", R"({"id":999,"label":"x"})").json, error_json("NotFound", "편성 이력 없음"));
  EXPECT_EQ(audit_count(), before);
}

TEST_F(RunsCommands, RenameInEveryStatusWithoutTouchingIt) {
  sign_in(Role::Admin);
  const std::int32_t id = save_run();
  // Confirmed and then archived, so the rename meets a run with both stamps set.
  ok("runs_confirm", Json{{"id", id}}.dump());
  ok("runs_archive", Json{{"id", id}}.dump());
  // Changes the session in mid-test; the set-up above needed the administrator.
  sign_in(Role::User);  // renaming needs no administrator
  Json s = ok_json("runs_rename", Json{{"id", id}, {"label", "최종안"}, {"note", "회의 후"}}.dump());
  EXPECT_EQ(s["status"], "ARCHIVED");
  EXPECT_EQ(s["label"], "최종안");
  EXPECT_EQ(s["note"], "회의 후");
  // The rename leaves the earlier confirmation time in place along with the status.
  EXPECT_TRUE(s["confirmedAt"].is_string());
  auto rows = audit_of("run");
  EXPECT_EQ(rows.back().action, "RENAME");
  EXPECT_EQ(rows.back().target_id, std::to_string(id));
  EXPECT_EQ(rows.back().detail, "최종안");
  EXPECT_EQ(rows.back().username, "teacher");
  // Null and absent both clear; no label means no detail.
  s = ok_json("runs_rename", Json{{"id", id}, {"label", nullptr}}.dump());
  EXPECT_TRUE(s["label"].is_null());
  EXPECT_TRUE(s["note"].is_null());
  EXPECT_EQ(s["status"], "ARCHIVED");
  rows = audit_of("run");
  EXPECT_EQ(rows.back().action, "RENAME");
  EXPECT_EQ(rows.back().detail, std::nullopt);
  // Renaming to the same values still finds the run.
  EXPECT_TRUE(call("runs_rename", Json{{"id", id}}.dump()).ok);
}

// Open means draft or confirmed, whatever the case, including runs without one.
TEST_F(RunsCommands, CloseSemesterArchivesEveryOpenRunOfTheGrade) {
  sign_in(Role::Admin);
  const std::int32_t a = save_run(2025, 3, "A");
  const std::int32_t b = save_run(2025, 3, "B");
  ok("runs_confirm", Json{{"id", b}}.dump());
  // A run without a case code still belongs to the grade and is closed with it.
  const std::int32_t none = save_run(2025, 3, nullptr);
  const std::int32_t archived = save_run(2025, 3, "A");
  ok("runs_archive", Json{{"id", archived}}.dump());
  // Aged so that a second archiving would show. Unlike runs_archive, closing the semester leaves
  // the time of an archived run alone.
  exec("UPDATE assignment_run SET archived_at = '2020-01-01 00:00:00' WHERE id = " + std::to_string(archived));
  // Each of these two neighbours differs from the closed semester in one respect, grade or year,
  // so ignoring either would archive one of them.
  const std::int32_t other_grade = save_run(2025, 2, "A");
  const std::int32_t other_year = save_run(2024, 3, "A");

  // The answer counts the runs changed: a, b and none. The one archived earlier is not counted.
  EXPECT_EQ(ok("runs_close_semester", R"({"schoolYear":2025,"grade":3})"), "3");
  for (std::int32_t id : {a, b, none}) EXPECT_EQ(summary_of(id)["status"], "ARCHIVED") << id;
  // Closing keeps the confirmation time of a confirmed run.
  EXPECT_TRUE(summary_of(b)["confirmedAt"].is_string());
  EXPECT_EQ(summary_of(archived)["archivedAt"], "2020-01-01 00:00:00");  // not touched
  for (std::int32_t id : {other_grade, other_year}) EXPECT_EQ(summary_of(id)["status"], "DRAFT") << id;
  auto rows = audit_of("run");
  EXPECT_EQ(rows.back().action, "CLOSE_SEMESTER");
  // The target is the year and grade instead of a run id, and the detail is the count as text.
  EXPECT_EQ(rows.back().target_id, "2025/3");
  EXPECT_EQ(rows.back().detail, "3");
  // Nothing left open: 0, and still an audit row.
  EXPECT_EQ(ok("runs_close_semester", R"({"schoolYear":2025,"grade":3})"), "0");
  rows = audit_of("run");
  EXPECT_EQ(rows.back().action, "CLOSE_SEMESTER");
  EXPECT_EQ(rows.back().detail, "0");
}

TEST_F(RunsCommands, DeleteCaseDraftsChecksTheCaseCountsAndAuditsEvenNothing) {
  sign_in(Role::Admin);
  save_run(2025, 3, "A");
  save_run(2025, 3, "A");
  // Same case as the two drafts; it must survive because it is confirmed.
  const std::int32_t confirmed = save_run(2025, 3, "A");
  ok("runs_confirm", Json{{"id", confirmed}}.dump());
  const std::int32_t other = save_run(2025, 3, "B");
  const std::int32_t none = save_run(2025, 3, nullptr);

  // Deletes the two drafts of case A. The confirmed run, the draft of case B and the draft without
  // a case stay.
  EXPECT_EQ(ok("runs_delete_case_drafts", R"({"schoolYear":2025,"grade":3,"caseCode":"A"})"), "2");
  auto rows = audit_of("run");
  EXPECT_EQ(rows.back().action, "DELETE_DRAFTS");
  // Year, grade and case together name what was cleared.
  EXPECT_EQ(rows.back().target_id, "2025/3/A");
  EXPECT_EQ(rows.back().detail, "2");
  for (std::int32_t id : {confirmed, other, none}) EXPECT_TRUE(call_id("runs_get", id).ok) << id;

  EXPECT_EQ(ok("runs_delete_case_drafts", R"({"schoolYear":2025,"grade":3,"caseCode":"B"})"), "1");
  // With no draft left the command still succeeds with 0, and it adds an audit row.
  EXPECT_EQ(ok("runs_delete_case_drafts", R"({"schoolYear":2025,"grade":3,"caseCode":"B"})"), "0");
  rows = audit_of("run");
  EXPECT_EQ(rows.back().target_id, "2025/3/B");
  EXPECT_EQ(rows.back().detail, "0");
  // What remains is the confirmed run of case A and the draft without a case.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM assignment_run"), 2);

  // Anything but a case code is refused with the run commands' text, and neither
  // deletes nor audits anything.
  const auto before = audit_count();
  // "A\0" is given its length of 2, since a plain literal would end at the NUL; a comparison that
  // stops there would take it for "A". The last code is 1,048,576 letters long, which is why a
  // failure prints the size and not the text.
  for (const std::string code : {std::string("C"), std::string(""), std::string("a"), std::string("A\0", 2),
                                 std::string(" A"), std::string(1u << 20, 'A')}) {
    const Json args{{"schoolYear", 2025}, {"grade", 3}, {"caseCode", code}};
    EXPECT_EQ(call("runs_delete_case_drafts", args.dump()).json, error_json("Validation", "CASE 는 A 또는 B"))
        << code.size();
  }
  EXPECT_EQ(audit_count(), before);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM assignment_run"), 2);
}

// Status changes made after saving do not move a run in the list.
TEST_F(RunsCommands, ListIsNewestFirstAcrossCasesAndStatuses) {
  sign_in(Role::Admin);
  // Saves within the same second share one createdAt text, so the expected order needs more than
  // that stamp to hold.
  const std::int32_t first = save_run(2025, 3, "A");
  const std::int32_t second = save_run(2025, 3, nullptr);
  const std::int32_t third = save_run(2025, 3, "B");
  // A newer run of another grade, which must not appear.
  save_run(2025, 4, "A");
  ok("runs_confirm", Json{{"id", first}}.dump());
  ok("runs_archive", Json{{"id", second}}.dump());
  const Json list = ok_json("runs_list", R"({"schoolYear":2025,"grade":3})");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], third);
  EXPECT_EQ(list[1]["id"], second);
  EXPECT_EQ(list[2]["id"], first);
  EXPECT_EQ(list[1]["status"], "ARCHIVED");
  EXPECT_EQ(list[2]["status"], "CONFIRMED");
  // A list entry and the summary from runs_get are the same record.
  EXPECT_EQ(list[0], summary_of(third));
  EXPECT_EQ(ok("runs_list", R"({"schoolYear":2025,"grade":9})"), "[]");
}

TEST_F(RunsCommands, UnreadableStoredValuesReadAsTheirDefaults) {
  sign_in(Role::Admin);
  const std::int32_t id = save_run();
  const std::string where = " WHERE id = " + std::to_string(id);
  // One bad element empties the whole list. Among the cases are 2.0, refused although whole,
  // 2147483648, one above the i32 range, and a second array after the first.
  const char* unreadable[] = {"", "not json", "[1,2", "[1,2.0]", "[\"1\"]", "[[1]]", "{\"a\":1}", "[1,null]",
                              "[2147483648]", "3", "[1] [2]"};
  for (const char* text : unreadable) {
    // The command would not store such texts, so they are written straight to the table. A failed
    // ASSERT leaves just this lambda, not the test.
    with_platform([&](Platform& p) {
      auto st = p.conn.prepare("UPDATE assignment_run SET student_ids = ?1" + where);
      ASSERT_TRUE(st);
      st->bind(1, text);
      ASSERT_TRUE(st->run());
    });
    const Json d = ok_json("runs_get", Json{{"id", id}}.dump());
    EXPECT_EQ(d["studentIds"], Json::array()) << text;
    EXPECT_EQ(d["algoVersion"], "v2-ts-hybrid-jqv-1") << text;
    // The count stays 2 while the ids read as empty, so it is not worked out from the id column on
    // reading.
    EXPECT_EQ(d["summary"]["studentCount"], 2) << text;
  }
  // Readable lists with white space and the extremes of the range.
  exec("UPDATE assignment_run SET student_ids = ' [ -2147483648 , 2147483647, 0 ] '" + where);
  // Both ends of the i32 range are accepted, as are spaces around the brackets and numbers.
  EXPECT_EQ(ok_json("runs_get", Json{{"id", id}}.dump())["studentIds"],
            Json::array({-2147483648LL, 2147483647, 0}));

  // A status text the program never writes reads as DRAFT, and acts like one.
  exec("PRAGMA ignore_check_constraints = ON");
  // The table's check constraint would refuse this text, so checks are switched off for this one
  // update.
  exec("UPDATE assignment_run SET status = 'draft?'" + where);
  exec("PRAGMA ignore_check_constraints = OFF");
  EXPECT_EQ(summary_of(id)["status"], "DRAFT");
  EXPECT_EQ(ok_json("runs_list", R"({"schoolYear":2025,"grade":3})")[0]["status"], "DRAFT");
  // Confirming is allowed from DRAFT alone, so success shows that the command itself, and not just
  // the display, takes the unknown status for a draft.
  EXPECT_EQ(ok_json("runs_confirm", Json{{"id", id}}.dump())["status"], "CONFIRMED");
}

// Who may call what: nobody gets Unauthorized everywhere; a USER may list, get
// and rename, and is refused the rest before anything else is checked.
TEST_F(RunsCommands, GuardTable) {
  sign_in(Role::Admin);
  // Saved by the administrator, since a plain user may not save.
  const std::int32_t id = save_run();
  const std::string ids = Json{{"id", id}}.dump();
  struct Case {
    const char* command;
    std::string args;
    bool user_allowed;
  };
  // The arguments are valid throughout, so a refusal can come from the guard alone. The run is a
  // draft, which an administrator could confirm, archive or delete.
  const Case cases[] = {
      {"runs_list", R"({"schoolYear":2025,"grade":3})", true},
      {"runs_get", ids, true},
      {"runs_rename", Json{{"id", id}, {"label", "x"}, {"note", nullptr}}.dump(), true},
      {"runs_save", Json{{"req", run_request()}}.dump(), false},
      {"runs_confirm", ids, false},
      {"runs_unconfirm", ids, false},
      {"runs_archive", ids, false},
      {"runs_delete", ids, false},
      {"runs_close_semester", R"({"schoolYear":2025,"grade":3})", false},
      {"runs_delete_case_drafts", R"({"schoolYear":2025,"grade":3,"caseCode":"A"})", false},
  };
  sign_out();
  const auto before = audit_count();
  for (const Case& c : cases)
    EXPECT_EQ(call(c.command, c.args).json, error_json("Unauthorized", "로그인이 필요합니다")) << c.command;
  // Calls without a session are refused without an audit row.
  EXPECT_EQ(audit_count(), before);
  sign_in(Role::User);
  for (const Case& c : cases) {
    const auto r = call(c.command, c.args);
    if (c.user_allowed)
      EXPECT_TRUE(r.ok) << c.command << " " << r.json;
    else
      EXPECT_EQ(r.json, error_json("Forbidden", "관리자 권한이 필요합니다")) << c.command;
  }
  // Only the rename changed anything.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM assignment_run"), 1);
  // Still a draft, though confirm, archive and delete were all tried on it as a plain user.
  EXPECT_EQ(summary_of(id)["status"], "DRAFT");
  EXPECT_EQ(summary_of(id)["label"], "x");
  // One more row, from the rename: listing and reading write none, nor do the Forbidden calls.
  EXPECT_EQ(audit_count(), before + 1);
}

}  // namespace
