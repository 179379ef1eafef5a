// The groups_* commands through the real dispatcher on a real encrypted
// database.
#include <gtest/gtest.h>

#include "roster_test_support.hpp"

using namespace corvilex;
using corvilex::test::error_text;
using corvilex::test::Json;

namespace {

// Each test starts signed in as a plain user, so the group commands need no administrator. The
// year and grade defaults of create, create_ok and codes agree (2026, grade 3), so a group created
// without them is one that codes() lists.
class Groups : public test::RosterFixture {
 protected:
  void SetUp() override {
    RosterFixture::SetUp();
    sign_in(Role::User);
  }

  // Returns the raw reply, accepted or refused, so a test can compare the refusal text itself.
  host::CommandReply create(const Json& group, int year = 2026, int grade = 3) {
    return call("groups_create", Json{{"schoolYear", year}, {"grade", grade}, {"group", group}}.dump());
  }
  // A refusal is reported but does not end the test: the caller gets -1 as the id, and the error
  // text is not parsed as a record.
  std::int32_t create_ok(const Json& group, int year = 2026, int grade = 3) {
    const auto r = create(group, year, grade);
    EXPECT_TRUE(r.ok) << r.json;
    return r.ok ? Json::parse(r.json)["id"].get<std::int32_t>() : -1;
  }
  // Sends no school year or grade; the group is found by its id alone.
  host::CommandReply update(std::int32_t id, const Json& group) {
    return call("groups_update", Json{{"id", id}, {"group", group}}.dump());
  }
  // Keeps the order of the reply, so a comparison with codes() also checks how the command sorts.
  std::vector<std::string> codes(int year = 2026, int grade = 3) {
    std::vector<std::string> out;
    for (const Json& g : ok_json("groups_list", Json{{"schoolYear", year}, {"grade", grade}}.dump()))
      out.push_back(g["groupCode"]);
    return out;
  }
};

// A braced list of numbers such as {7, 8} becomes a JSON array. The description is sent as an
// explicit null; tests that need the key absent build their own object.
Json group(const std::string& code, Json members = Json::array()) {
  return Json{{"groupCode", code}, {"description", nullptr}, {"memberIds", std::move(members)}};
}

}  // namespace

TEST_F(Groups, CreateValidatesAndStoresAsSent) {
  struct Case {
    const char* what;
    Json record;
    const char* message;  // nullptr: accepted
  };
  // The third case breaks two rules at once and expects the message about the code, which fixes
  // the order of the checks. One member is refused, while none or two pass.
  const Case cases[] = {
      {"empty code", group(""), "그룹ID는 필수입니다"},
      {"blank code", group(" \u3000"), "그룹ID는 필수입니다"},
      {"blank code and one member", group(" ", {7}), "그룹ID는 필수입니다"},
      {"one member", group("one", {7}), "비중복 그룹은 대상 학생이 2명 이상이어야 합니다"},
      {"no members", group("none"), nullptr},
      {"two members", group("two", {7, 8}), nullptr},
      {"repeats and unknown ids", group("odd", {3, 3, 999999}), nullptr},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so a refusal that still wrote an audit row would show.
    const auto audit = last_audit_id();
    const auto r = create(c.record);
    if (c.message) {
      EXPECT_EQ(r.json, error_text("Validation", c.message)) << c.what;
      EXPECT_EQ(last_audit_id(), audit) << c.what;
    } else {
      EXPECT_TRUE(r.ok) << c.what << ": " << r.json;
    }
  }
  const Json listed = ok_json("groups_list", R"({"schoolYear":2026,"grade":3})");
  // Fatal, because the lines below index into the list. Sorted by code, the accepted groups are
  // none, odd, two, so index 1 is the one with repeats.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["groupCode"], "none");
  EXPECT_EQ(listed[0]["memberIds"].dump(), "[]");
  // Comparing the dumped text checks order and repeats too: the second 3 and the id of no stored
  // student both remain.
  EXPECT_EQ(listed[1]["memberIds"].dump(), "[3,3,999999]");
  // Reads the column itself, so that a list command which tidied its output could not hide a
  // different stored text.
  EXPECT_EQ(query_text("SELECT member_ids FROM ban_group WHERE group_code = 'odd'"), "[3,3,999999]");
  EXPECT_EQ(query_text("SELECT member_ids FROM ban_group WHERE group_code = 'none'"), "[]");
}

TEST_F(Groups, RecordKeysAndDescriptions) {
  // Leaves the description key out altogether, unlike group(), which sends null.
  const Json absent{{"groupCode", "absent"}, {"memberIds", Json::array()}};
  const Json answered = Json::parse(create(absent).json);
  std::vector<std::string> keys;
  for (auto it = answered.begin(); it != answered.end(); ++it) keys.push_back(it.key());
  // The expected order is not alphabetical, so this also fails if the JSON type sorts its keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "schoolYear", "grade", "groupCode", "description", "memberIds",
                                            "updatedAt"}));
  EXPECT_TRUE(answered["description"].is_null());
  create_ok(group("null"));
  Json empty = group("empty");
  empty["description"] = "";
  create_ok(empty);
  // The absent and the null description are both stored as NULL, which makes 2; the empty string
  // stays an empty string and is counted apart.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ban_group WHERE description IS NULL"), 2);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ban_group WHERE description = ''"), 1);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ban_group WHERE created_at = updated_at"), 3);
}

// Trimming comes before the uniqueness check, and uniqueness covers one school year and grade.
TEST_F(Groups, CodesAreTrimmedAndUniquePerGrade) {
  const auto id = create_ok(group("  운동부 "));
  EXPECT_EQ(ok_json("groups_list", R"({"schoolYear":2026,"grade":3})")[0]["groupCode"], "운동부");
  EXPECT_EQ(create(group("운동부")).json, error_text("Validation", "이미 있는 그룹ID입니다"));
  // U+3000, the ideographic space, is trimmed like an ASCII space, so this is the same code again.
  EXPECT_EQ(create(group("\u3000운동부")).json, error_text("Validation", "이미 있는 그룹ID입니다"));
  // The same code is free in another grade of the year and in the same grade of another year.
  create_ok(group("운동부"), 2026, 4);
  create_ok(group("운동부"), 2027, 3);
  // A space inside the code is kept, so this is a different code from the one without it.
  create_ok(group("운동 부"));
  create_ok(group("A"));
  // Codes differ by case: "a" is accepted beside "A".
  create_ok(group("a"));
  create_ok(group("가"));
  // Byte order of the codes: digits and Latin before Hangul, upper before lower case.
  EXPECT_EQ(codes(), (std::vector<std::string>{"A", "a", "가", "운동 부", "운동부"}));

  // Keeping its own code passes; taking another group's code of the grade does not.
  EXPECT_TRUE(update(id, group("운동부", {1, 2})).ok);
  // Trimmed to "a", which another group of this grade holds. An update trims before it compares,
  // just as a create does.
  EXPECT_EQ(update(id, group(" a ")).json, error_text("Validation", "이미 있는 그룹ID입니다"));
  // Only the group's own grade counts: the other grades' codes are free.
  const auto other = create_ok(group("x"), 2026, 4);
  // Grade 4 of 2026 has held this code since the creates above, whereas the next code exists in
  // grade 3 alone.
  EXPECT_EQ(update(other, group("운동부")).json, error_text("Validation", "이미 있는 그룹ID입니다"));
  EXPECT_TRUE(update(other, group("가")).ok);
}

TEST_F(Groups, UpdateChecksTheRecordBeforeTheId) {
  // No group has id 4242. A valid record gets as far as the lookup and answers NotFound; the two
  // faulty records below are refused before it.
  EXPECT_EQ(update(4242, group("ok", {1, 2})).json, error_text("NotFound", "그룹 없음"));
  EXPECT_EQ(update(4242, group(" ")).json, error_text("Validation", "그룹ID는 필수입니다"));
  EXPECT_EQ(update(4242, group("x", {1})).json, error_text("Validation", "비중복 그룹은 대상 학생이 2명 이상이어야 합니다"));

  // Year and grade differ from the helper defaults, so an update that fell back to fixed values
  // would be noticed.
  const auto id = create_ok(group("반장"), 2025, 2);
  // Stamps count whole seconds, so a create and an update in the same second would look alike.
  // Backdating makes the new stamp visible.
  exec("UPDATE ban_group SET updated_at = '2000-01-01 00:00:00'");
  Json changed = group(" 반장들 ", {5, 6, 5});
  changed["description"] = "리더십";
  // Taken after the create, so the audit rows read below hold the update alone.
  const auto before = last_audit_id();
  const Json updated = Json::parse(update(id, changed).json);
  EXPECT_EQ(updated["groupCode"], "반장들");
  EXPECT_EQ(updated["description"], "리더십");
  EXPECT_EQ(updated["memberIds"].dump(), "[5,6,5]");
  // A group keeps its school year and grade for life.
  EXPECT_EQ(updated["schoolYear"], 2025);
  EXPECT_EQ(updated["grade"], 2);
  EXPECT_NE(updated["updatedAt"], "2000-01-01 00:00:00");
  // The detail is the trimmed code, not the text that was sent.
  EXPECT_EQ(audit_rows(before), (std::vector<std::string>{"UPDATE group " + std::to_string(id) + " 반장들 teacher"}));
}

TEST_F(Groups, DeleteAndAudit) {
  const auto before = last_audit_id();
  const auto id = create_ok(group(" 축구 ", {1, 2}));
  EXPECT_EQ(ok("groups_delete", Json{{"id", id}}.dump()), "null");
  // The second delete finds nothing, and it leaves no audit row: the list below has one CREATE and
  // one DELETE.
  EXPECT_EQ(call("groups_delete", Json{{"id", id}}.dump()).json, error_text("NotFound", "그룹 없음"));
  // The dash stands for a NULL detail: a delete records the id but not the code.
  EXPECT_EQ(audit_rows(before), (std::vector<std::string>{"CREATE group " + std::to_string(id) + " 축구 teacher",
                                                          "DELETE group " + std::to_string(id) + " - teacher"}));
  EXPECT_EQ(ok("groups_list", R"({"schoolYear":2026,"grade":3})"), "[]");
}

TEST_F(Groups, UnreadableMemberListsListAsEmpty) {
  // Written in SQL, because groups_create would refuse such member lists.
  put_group(1, 2026, "garbage", "not json");
  // One fraction empties the whole list; the valid 2 beside it is not kept.
  put_group(2, 2026, "fraction", "[1.5,2]");
  put_group(3, 2026, "spaced", " [ 1 , 2 ] ");
  const Json listed = ok_json("groups_list", R"({"schoolYear":2026,"grade":3})");
  // Sorted by code, the order is fraction, garbage, spaced, not the order of insertion.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["memberIds"].dump(), "[]");
  EXPECT_EQ(listed[1]["memberIds"].dump(), "[]");
  EXPECT_EQ(listed[2]["memberIds"].dump(), "[1,2]");
}

TEST_F(Groups, ArgumentsAndGuards) {
  struct Case {
    const char* command;
    std::string args;
    std::string refusal;
  };
  // The arguments are raw text because a JSON object cannot hold the duplicate key of the first
  // case. 2147483648 is one above the largest i32, and 1.0 is refused although its value is whole.
  const Case refusals[] = {
      {"groups_create", R"({"schoolYear":2026,"grade":3,"group":{"groupCode":"a","memberIds":[1,2],"memberIds":[]}})",
       "invalid args `group` for command `groups_create`: duplicate field `memberIds`"},
      {"groups_create", R"({"schoolYear":2026,"grade":3,"group":{"groupCode":"a"}})",
       "invalid args `group` for command `groups_create`: missing field `memberIds`"},
      {"groups_create", R"({"schoolYear":2026,"grade":3,"group":{"groupCode":"a","memberIds":[2147483648]}})",
       "invalid args `group` for command `groups_create`: field `memberIds`: element 0: invalid value: integer "
       "`2147483648`, expected i32"},
      {"groups_create", R"({"schoolYear":2026,"grade":3,"group":{"groupCode":"a","memberIds":[1.0,2]}})",
       "invalid args `group` for command `groups_create`: field `memberIds`: element 0: invalid type: floating "
       "point `1.0`, expected i32"},
      {"groups_update", R"({"id":1,"group":{"groupCode":null,"memberIds":[]}})",
       "invalid args `group` for command `groups_update`: field `groupCode`: invalid type: null, expected a string"},
      {"groups_delete", R"({"id":1.0})",
       "invalid args `id` for command `groups_delete`: invalid type: floating point `1.0`, expected i32"},
  };
  // Argument errors are answered as a bare JSON string, not as an object with code and message.
  for (const Case& c : refusals) EXPECT_EQ(call(c.command, c.args).json, Json(c.refusal).dump()) << c.args;
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ban_group"), 0);
  // Unknown keys are ignored.
  EXPECT_TRUE(create(Json{{"groupCode", "k"}, {"memberIds", Json::array()}, {"id", 9}, {"kind", "auto"}}).ok);

  sign_out();
  // A valid group, so the missing sign-in is the one reason left for a refusal.
  const std::string g = group("n").dump();
  for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
           {"groups_list", R"({"schoolYear":2026,"grade":3})"},
           {"groups_create", R"({"schoolYear":2026,"grade":3,"group":)" + g + "}"},
           {"groups_update", R"({"id":1,"group":)" + g + "}"},
           {"groups_delete", R"({"id":1})"}})
    EXPECT_EQ(call(command, args).json, error_text("Unauthorized", "로그인이 필요합니다")) << command;
  // The one row is group "k" from the unknown-keys check; the signed-out calls neither added nor
  // removed any.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ban_group"), 1);
}
