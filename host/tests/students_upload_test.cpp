// students_upload through the real dispatcher on a real encrypted database:
// the whole plan in one transaction (references of new students translated,
// deleted ids cleaned everywhere, audit rows), all or nothing when a step
// fails part-way, and the text limits every student write keeps.
#include <gtest/gtest.h>

#include "corvilex/roster.hpp"
#include "roster_test_support.hpp"

using namespace corvilex;
using corvilex::test::error_text;
using corvilex::test::Json;
using corvilex::test::valid_upsert;

namespace {

// Sends whole upload plans to the dispatcher and checks the reply, the stored rows and the audit
// trail they leave. The tests sign in as an administrator, seed students and groups, build a plan
// as JSON from an empty one and pass it on together with a year and grade. Success is read back
// through the list command and raw queries. Refusals and failures are proved by comparing a text
// snapshot from before the upload with one from after it, so a snapshot has to be taken after the
// last seeding step.
class Upload : public test::RosterFixture {
 protected:
  void SetUp() override {
    RosterFixture::SetUp();
    sign_in(Role::Admin);
  }

  // Supplies all seven lists, so a test fills only the ones it is about and an error cannot come
  // from a list that is absent.
  static Json empty_plan() {
    return Json{{"updates", Json::array()},        {"deletions", Json::array()},    {"additions", Json::array()},
                {"groupDeletions", Json::array()}, {"groupUpdates", Json::array()}, {"groupCreations", Json::array()},
                {"entries", Json::array()}};
  }

  // Hands back the reply without asserting on it, since most uploads here are expected to fail.
  // The year and grade travel beside the plan, so the same plan can be aimed at another grade, as
  // the stale roster case does with grade 4.
  host::CommandReply upload(const Json& plan, int year = 2026, int grade = 3) {
    return call("students_upload", Json{{"schoolYear", year}, {"grade", grade}, {"plan", plan}}.dump());
  }

  // The patch is laid over the valid student last, so it can replace any field, the name and the
  // class order included, as well as add id lists.
  static Json student(const std::string& name, int order, Json patch = Json::object()) {
    Json s = valid_upsert(name);
    s["prevClassOrder"] = order;
    for (auto it = patch.begin(); it != patch.end(); ++it) s[it.key()] = it.value();
    return s;
  }

  // Everything an upload may touch, as text: students of every grade, groups, ui entries.
  std::string snapshot() {
    // The sort covers the whole union, so two snapshots of equal data compare equal whatever order
    // the rows are read in. The three id lists are joined without a separator because their
    // brackets keep them apart, as in [1][][2]. With updated_at in the line, a rewrite with the
    // same values still shows once its time differs. Audit rows are not part of it and need their
    // own check.
    return query_text("SELECT group_concat(line, ' | ') FROM ("
                      "SELECT id || ':' || grade || ':' || name || ':' || twin_ids || same_ban_ids || diff_ban_ids "
                      "|| ':' || confirmed || ':' || updated_at AS line FROM student "
                      "UNION ALL SELECT 'g' || id || ':' || group_code || ':' || member_ids || ':' || updated_at "
                      "FROM ban_group "
                      "UNION ALL SELECT key || '=' || value FROM app_setting WHERE key LIKE 'ui.%' ORDER BY 1)");
  }
};

}  // namespace

// Fills all seven lists at once, because the parts depend on each other: updates and groups name
// students that exist only after the additions, while the deletion reaches into rows the plan
// never mentions.
TEST_F(Upload, WritesTheWholePlanAndGivesNewStudentsTheirIds) {
  const auto a = add(student("가", 1));
  const auto b = add(student("나", 2));
  const auto gone = add(student("다", 3));
  // Another grade's student and group that name the deleted student.
  const auto other = add(student("라", 1, {{"diffBanIds", {gone, a}}}), 2026, 2);
  // A group of another school year, which the plan does not list. Only the clean-up of deleted ids
  // can change it.
  put_group(50, 2025, "old", "[" + std::to_string(gone) + "," + std::to_string(a) + "]");
  const auto group = ok_json("groups_create", Json{{"schoolYear", 2026},
                                                   {"grade", 3},
                                                   {"group", {{"groupCode", "g"}, {"memberIds", {a, gone}}}}}
                                                  .dump())["id"]
                         .get<int>();
  // Deleted by the plan although both its members stay, so its removal comes from groupDeletions
  // and not from the student deletion.
  const auto stale_group = ok_json("groups_create", Json{{"schoolYear", 2026},
                                                         {"grade", 3},
                                                         {"group", {{"groupCode", "영어반 레벨 A 그룹"},
                                                                    {"memberIds", {a, b}}}}}
                                                        .dump())["id"]
                               .get<int>();
  // Taken after the seeding, so that only rows written by the upload are compared below.
  const auto before = last_audit_id();

  // New students are named by references, also by each other and by groups.
  const int r1 = 2'000'000'000, r2 = 2'000'000'001;
  Json plan = empty_plan();
  // The first student is changed to name an addition, so this update can be stored correctly only
  // when the id behind r1 is known.
  plan["updates"] = Json::array({{{"id", a}, {"student", student("가", 1, {{"sameBanIds", {r1}}, {"confirmed", true}})}},
                                 {{"id", b}, {"student", student("나나", 2)}}});
  plan["deletions"] = {gone};
  // The two additions name each other. Whichever is inserted first, its list holds a reference to
  // a student not yet stored, so inserting row by row with translated lists is not enough. The
  // second also mixes a reference with a stored id.
  plan["additions"] = Json::array({{{"ref", r1}, {"student", student("마", 4, {{"twinIds", {r2}}})}},
                                   {{"ref", r2}, {"student", student("바", 5, {{"twinIds", {r1}}, {"diffBanIds", {r1, a}}})}}});
  plan["groupDeletions"] = {stale_group};
  plan["groupUpdates"] = Json::array({{{"id", group}, {"group", {{"groupCode", "g"}, {"description", "d"}, {"memberIds", {a, r2}}}}}});
  // The code is sent with a space at both ends; the stored group and the audit row below carry it
  // without them.
  plan["groupCreations"] = Json::array({{{"groupCode", " 다문화 학생 그룹 "}, {"memberIds", {r1, r2}}}});
  plan["entries"] = Json::array({{{"key", "ui.scoreMode.2026.3"}, {"value", "순위"}}, {{"key", "ui.lastUpload.2026.3"}, {"value", "t"}}});
  const auto r = upload(plan);
  ASSERT_TRUE(r.ok) << r.json;
  // The counts cover students alone: the three group changes and the two entries do not appear in
  // them.
  EXPECT_EQ(r.json, R"({"inserted":2,"updated":2,"deleted":1})");

  const Json listed = ok_json("students_list", R"({"schoolYear":2026,"grade":3})");
  // Three students at the start, less one deleted, plus two added.
  ASSERT_EQ(listed.size(), 4u);
  // Class orders 4 and 5 put the additions behind the two kept students, so positions 2 and 3 are
  // r1 and r2.
  const int n1 = listed[2]["id"].get<int>(), n2 = listed[3]["id"].get<int>();
  EXPECT_EQ(listed[2]["name"], "마");
  // A new student must not take over the deleted id, or an old mention of that id would point to
  // somebody else.
  EXPECT_GT(n1, gone);
  EXPECT_EQ(n2, n1 + 1);  // in plan order
  EXPECT_EQ(listed[0]["sameBanIds"], Json::array({n1}));
  EXPECT_EQ(listed[0]["confirmed"], true);
  EXPECT_EQ(listed[1]["name"], "나나");
  EXPECT_EQ(listed[2]["twinIds"], Json::array({n2}));
  EXPECT_EQ(listed[3]["twinIds"], Json::array({n1}));
  // The reference became n1 and the stored id a passed through unchanged. The order sent is kept
  // too: n1 is the larger id and still comes first.
  EXPECT_EQ(listed[3]["diffBanIds"], Json::array({n1, a}));
  // Filling in the translated lists must not make a new student look edited later.
  EXPECT_EQ(listed[2]["createdAt"], listed[2]["updatedAt"]);

  // The deleted id left every list of every grade; the others stayed.
  EXPECT_EQ(query_text("SELECT diff_ban_ids FROM student WHERE id = " + std::to_string(other)),
            "[" + std::to_string(a) + "]");
  // Clean-up may leave a group with a single member, although a plan that creates such a group is
  // refused.
  EXPECT_EQ(query_text("SELECT member_ids FROM ban_group WHERE id = 50"), "[" + std::to_string(a) + "]");
  // Ordered by id, the updated group comes before the created one, and the deleted group is
  // absent.
  EXPECT_EQ(query_text("SELECT group_concat(group_code || '=' || member_ids, ' ') FROM "
                       "(SELECT group_code, member_ids FROM ban_group WHERE grade = 3 AND school_year = 2026 ORDER BY id)"),
            "g=[" + std::to_string(a) + "," + std::to_string(n2) + "] 다문화 학생 그룹=[" + std::to_string(n1) + "," +
                std::to_string(n2) + "]");
  EXPECT_EQ(query_text("SELECT value FROM app_setting WHERE key = 'ui.scoreMode.2026.3'"), "순위");

  const auto id = [](int v) { return std::to_string(v); };
  // The exact sequence is compared, so it also fixes the order of the steps: student deletions,
  // creations and updates, then group deletions, updates and creations, then the entries and a
  // closing summary. The two entries share one row, whereas each student and group has its own.
  // The created group is looked up as the highest id.
  EXPECT_EQ(audit_rows(before),
            (std::vector<std::string>{
                "DELETE student " + id(gone) + " - admin", "CREATE student " + id(n1) + " 마 admin",
                "CREATE student " + id(n2) + " 바 admin", "UPDATE student " + id(a) + " - admin",
                "UPDATE student " + id(b) + " - admin", "DELETE group " + id(stale_group) + " - admin",
                "UPDATE group " + id(group) + " g admin",
                "CREATE group " + query_text("SELECT MAX(id) FROM ban_group") + " 다문화 학생 그룹 admin",
                "UPDATE ui_kv - 2건 admin", "UPLOAD student 2026/3 inserted 2, updated 2, deleted 1 admin"}));
}

// Uses one plan for several failures, each at a different point, and at the end lets the same plan
// through to show that the failures came from the obstacles and not from the plan.
TEST_F(Upload, AFailurePartWayLeavesEverythingAsItWas) {
  const auto a = add(student("가", 1));
  const auto b = add(student("나", 2));
  const auto group = ok_json("groups_create", Json{{"schoolYear", 2026},
                                                   {"grade", 3},
                                                   {"group", {{"groupCode", "g"}, {"memberIds", {a, b}}}}}
                                                  .dump())["id"]
                         .get<int>();
  // Gives the entry an earlier value, so a plan value that survived a failed upload would show in
  // the snapshot.
  ok("kv_set", R"({"entries":[{"key":"ui.scoreMode.2026.3","value":"성적"}]})");
  const std::string stored = snapshot();
  const auto before = last_audit_id();

  // A plan that deletes b, adds 30 students, updates a, rewrites the group and the entries.
  auto plan_with = [&](const std::string& bad_name) {
    // Builds a fresh plan per call. The given name goes to the addition with index 20, and the
    // update and the group name the first two additions, so later steps rely on the inserts.
    Json plan = empty_plan();
    plan["deletions"] = {b};
    for (int i = 0; i < 30; ++i)
      plan["additions"].push_back({{"ref", 2'000'000'000 + i}, {"student", student(i == 20 ? bad_name : "새" + std::to_string(i), 10 + i)}});
    plan["updates"] = Json::array({{{"id", a}, {"student", student("가", 1, {{"sameBanIds", {2'000'000'000}}})}}});
    plan["groupUpdates"] = Json::array({{{"id", group}, {"group", {{"groupCode", "g"}, {"memberIds", {a, 2'000'000'001}}}}}});
    plan["entries"] = Json::array({{{"key", "ui.scoreMode.2026.3"}, {"value", "순위"}}});
    return plan;
  };

  // The 21st insert fails in the database, after the deletion and twenty inserts.
  exec("CREATE TRIGGER bomb BEFORE INSERT ON student WHEN NEW.name = '폭탄' BEGIN SELECT RAISE(ABORT, '넣기 실패'); END");
  EXPECT_EQ(upload(plan_with("폭탄")).json, error_text("Db", "넣기 실패"));
  EXPECT_EQ(snapshot(), stored);
  // Audit rows belong to the same transaction: those of the deletion and the finished inserts must
  // vanish with them.
  EXPECT_TRUE(audit_rows(before).empty());
  exec("DROP TRIGGER bomb");

  // The last step fails: the entries cannot be stored.
  exec("CREATE TRIGGER no_kv BEFORE INSERT ON app_setting BEGIN SELECT RAISE(ABORT, '설정 실패'); END");
  // The key is already stored, so writing it may count as an insert or as an update; one trigger
  // for each stops both ways.
  exec("CREATE TRIGGER no_kv2 BEFORE UPDATE ON app_setting BEGIN SELECT RAISE(ABORT, '설정 실패'); END");
  EXPECT_EQ(upload(plan_with("정상")).json, error_text("Db", "설정 실패"));
  EXPECT_EQ(snapshot(), stored);
  exec("DROP TRIGGER no_kv");
  exec("DROP TRIGGER no_kv2");

  // A group code another group of the grade holds.
  ok_json("groups_create",
          Json{{"schoolYear", 2026}, {"grade", 3}, {"group", {{"groupCode", "h"}, {"memberIds", Json::array()}}}}.dump());
  // The added group changes the stored state, so the earlier snapshot no longer serves for
  // comparison.
  const std::string with_h = snapshot();
  Json clash = plan_with("정상");
  clash["groupCreations"] = Json::array({{{"groupCode", "h"}, {"memberIds", Json::array()}}});
  EXPECT_EQ(upload(clash).json, error_text("Validation", "이미 있는 그룹ID입니다: h"));
  EXPECT_EQ(snapshot(), with_h);

  // A student the page thought stored is gone, or of another grade.
  Json stale = plan_with("정상");
  stale["updates"][0]["id"] = 9999;
  EXPECT_EQ(upload(stale).json,
            error_text("NotFound", "명단이 그 사이 바뀌었습니다 — 파일을 다시 골라 올려 주세요"));
  // The ids exist, but in grade 3. Uploading them for grade 4 gives the same answer as an id that
  // is not stored.
  EXPECT_EQ(upload(plan_with("정상"), 2026, 4).json,
            error_text("NotFound", "명단이 그 사이 바뀌었습니다 — 파일을 다시 골라 올려 주세요"));
  EXPECT_EQ(snapshot(), with_h);

  // The whole plan, once nothing stops it.
  const auto r = upload(plan_with("정상"));
  ASSERT_TRUE(r.ok) << r.json;
  // One kept student and thirty additions. Any row left by the failed attempts would raise the
  // count.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student"), 31);
}

// Each case breaks one rule and expects its exact message. Faults in the ids or references share a
// general message, while a fault in a student's fields names the student.
TEST_F(Upload, RefusesABadPlanBeforeWriting) {
  const auto a = add(student("가", 1));
  const std::string stored = snapshot();
  const std::string plan_message = "업로드 내용이 맞지 않습니다 — 파일을 다시 골라 올려 주세요";
  struct Case {
    const char* what;
    Json plan;
    std::string error;
  };
  auto with = [&](const char* key, Json value) {
    Json p = empty_plan();
    p[key] = std::move(value);
    return p;
  };
  // Needs two lists at once, which the helper cannot set, so the second is added by hand.
  Json both = with("deletions", {a});
  both["updates"] = Json::array({{{"id", a}, {"student", student("가", 1)}}});
  // One character over the limit of 2,000 for notes.
  const std::string long_note(2001, 'x');
  // A message about a student opens with class, order and name: class 매화, order 1 and name 가 give
  // "매화-1 가".
  const Case cases[] = {
      {"an id updated twice",
       with("updates", Json::array({{{"id", a}, {"student", student("가", 1)}}, {{"id", a}, {"student", student("가", 1)}}})),
       error_text("Validation", plan_message)},
      {"an id updated and deleted", both, error_text("Validation", plan_message)},
      {"a reference twice",
       with("additions", Json::array({{{"ref", 7}, {"student", student("a", 2)}}, {{"ref", 7}, {"student", student("b", 3)}}})),
       error_text("Validation", plan_message)},
      {"a reference that is a stored id", with("additions", Json::array({{{"ref", a}, {"student", student("b", 2)}}})),
       error_text("Validation", plan_message)},
      {"a student against a rule, named",
       with("additions", Json::array({{{"ref", 7}, {"student", student("a", 2)}},
                                      {{"ref", 8}, {"student", student("둘", 3, {{"gender", "X"}})}}})),
       error_text("Validation", "1-3 둘: 성별은 M 또는 F")},
      {"an overlong note",
       with("updates", Json::array({{{"id", a}, {"student", student("가", 1, {{"prevClassName", "매화"}, {"notes", long_note}})}}})),
       error_text("Validation", "매화-1 가: 비고 칸이 너무 깁니다 (2,001자) — 2,000자 이내로 줄여 주세요")},
      {"a group of one", with("groupCreations", Json::array({{{"groupCode", "g"}, {"memberIds", {a}}}})),
       error_text("Validation", "비중복 그룹은 대상 학생이 2명 이상이어야 합니다")},
      {"an entry outside ui.", with("entries", Json::array({{{"key", "school.name"}, {"value", "x"}}})),
       error_text("Validation", "키는 ui. 로 시작, 200자 이내")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upload(c.plan).json, c.error) << c.what;
    // Checked after each case, so a write that slipped through is reported under the case that
    // caused it.
    EXPECT_EQ(snapshot(), stored) << c.what;
  }
  // Comes last because the role stays changed. The empty plan has none of the faults above, which
  // leaves the role as the reason for the refusal.
  sign_in(Role::User);
  EXPECT_EQ(upload(empty_plan()).json, error_text("Forbidden", "관리자 권한이 필요합니다"));
}

TEST_F(Upload, EveryTextFieldKeepsItsLimitInCharacters) {
  // The table itself: every text field but the two with fixed values, each
  // with a limit no real roster reaches.
  std::vector<std::string> keys;
  for (const TextLimit& l : kStudentTextLimits) {
    keys.emplace_back(l.key);
    EXPECT_GE(l.max_chars, 40u) << l.key;
  }
  // Compares the order as well as the names, so a field added to or moved in the table has to be
  // entered here too.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "birthDate", "address", "phone", "prevSchool", "engName",
                                            "engLevel", "vietLevel", "studentNo", "prevClassName", "guideNote",
                                            "studyNote", "specialNote", "notes"}));
  // At the limit a text is stored (counted in characters, three bytes each
  // here); one more is refused by every student write, naming the field.
  for (const TextLimit& l : kStudentTextLimits) {
    // Since 가 takes three bytes in UTF-8, a limit of 40 characters means 120 bytes here, and a
    // check that counted bytes would refuse it.
    std::string at_limit;
    for (std::size_t i = 0; i < l.max_chars; ++i) at_limit += "가";
    const auto accepted = call("students_add", Json{{"schoolYear", 2026}, {"grade", 3},
                                                    {"student", student("가", 1, {{std::string(l.key), at_limit}})}}
                                                   .dump());
    EXPECT_TRUE(accepted.ok) << l.key << ": " << accepted.json;
    // The extra character is a single byte, so the refusal depends on the count of characters and
    // not on their width.
    const std::string over = at_limit + "a";
    // Built with the shared helper, so this loop checks the field's label and the numbers; the
    // wording itself is pinned by the literal at the end of the test.
    const std::string message = text_too_long_message(l.label, l.max_chars + 1, l.max_chars);
    EXPECT_EQ(call("students_add", Json{{"schoolYear", 2026}, {"grade", 3},
                                        {"student", student("가", 1, {{std::string(l.key), over}})}}
                                       .dump())
                  .json,
              error_text("Validation", message))
        << l.key;
  }
  // Covers the digit grouping: two separators in a seven-digit number and none in 500.
  EXPECT_EQ(text_too_long_message("주소", 1'000'000, 500), "주소 칸이 너무 깁니다 (1,000,000자) — 500자 이내로 줄여 주세요");
}
