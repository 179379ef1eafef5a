// The students_* commands through the real dispatcher on a real encrypted
// database: validation, the record's wire form, the delete clean-up, roster
// replacement, confirmation, guards and audit rows.
#include <gtest/gtest.h>

#include "roster_test_support.hpp"

using namespace corvilex;
using corvilex::test::error_text;
using corvilex::test::Json;
using corvilex::test::valid_upsert;

namespace {

// Every test starts signed in as admin, so commands reserved for admins work without further setup
// and audit rows end in "admin". `GuardsByRole` changes the session itself.
class Students : public test::RosterFixture {
 protected:
  void SetUp() override {
    RosterFixture::SetUp();
    sign_in(Role::Admin);
  }
};

// The keys of a student record in the order they are sent. Tests compare this list with `keys_of`,
// so a key added, dropped or moved in the answer fails them until the list is changed too.
const std::vector<std::string> kStudentKeys{
    "id",          "schoolYear",   "grade",        "prevClassNo",   "prevClassOrder", "name",
    "gender",      "scoreTotal",   "birthDate",    "address",       "phone",          "prevSchool",
    "engName",     "engLevel",     "vietLevel",    "studentNo",     "prevClassName",  "twinIds",
    "sameBanIds",  "diffBanIds",   "guideScore",   "guideNote",     "studyScore",     "studyNote",
    "specialEdu",  "specialNote",  "transferType", "multiCulture",  "otherFlag",      "welfare",
    "teacherChild", "notes",       "confirmed",    "excluded",      "createdAt",      "updatedAt"};

// Returns the keys in iteration order. The comparisons with `kStudentKeys` depend on `Json`
// keeping the order of the parsed text instead of sorting.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Year 2026 and grade 3 are the scope that most tests list and replace, so a record meant to stay
// outside it has to pass its own year or grade.
std::string add_args(const Json& upsert, int year = 2026, int grade = 3) {
  return Json{{"schoolYear", year}, {"grade", grade}, {"student", upsert}}.dump();
}

}  // namespace

TEST_F(Students, ValidationRulesInOrderWithTheirMessages) {
  struct Case {
    const char* what;
    Json patch;           // keys replaced in a valid record
    const char* message;  // nullptr: accepted
  };
  // Patches with two faults pin the order of the rules: a blank name is reported before a bad
  // gender, and a bad score before a bad transfer type. The blank names include U+3000 and U+00A0,
  // which a trim limited to ASCII spaces would let through.
  const Case cases[] = {
      {"empty name", {{"name", ""}}, "성명은 필수입니다"},
      {"blank name", {{"name", "  \t "}}, "성명은 필수입니다"},
      {"ideographic spaces", {{"name", "\u3000\u3000"}}, "성명은 필수입니다"},
      {"no-break space", {{"name", "\u00a0"}}, "성명은 필수입니다"},
      {"name and gender wrong", {{"name", " "}, {"gender", "x"}}, "성명은 필수입니다"},
      {"spaces around a name", {{"name", " 홍길동 "}}, nullptr},
      {"lower-case gender", {{"gender", "m"}}, "성별은 M 또는 F"},
      {"gender with a blank", {{"gender", "M "}}, "성별은 M 또는 F"},
      {"empty gender", {{"gender", ""}}, "성별은 M 또는 F"},
      {"Korean gender", {{"gender", "남"}}, "성별은 M 또는 F"},
      {"guide -1", {{"guideScore", -1}}, "생활지도·학습지도 점수는 0(없음)~3(고)"},
      {"guide 4", {{"guideScore", 4}}, "생활지도·학습지도 점수는 0(없음)~3(고)"},
      {"study 4", {{"studyScore", 4}}, "생활지도·학습지도 점수는 0(없음)~3(고)"},
      {"levels 0 and 3", {{"guideScore", 0}, {"studyScore", 3}}, nullptr},
      {"level before transfer", {{"studyScore", 9}, {"transferType", ""}}, "생활지도·학습지도 점수는 0(없음)~3(고)"},
      {"empty transfer", {{"transferType", ""}}, "전출 구분은 전출예정 · 전출 · 정원외 · 기타 중 하나"},
      {"transfer with a blank", {{"transferType", "전출 "}}, "전출 구분은 전출예정 · 전출 · 정원외 · 기타 중 하나"},
      {"unknown transfer", {{"transferType", "전입"}}, "전출 구분은 전출예정 · 전출 · 정원외 · 기타 중 하나"},
      {"transfer 전출", {{"transferType", "전출"}}, nullptr},
      {"transfer 기타", {{"transferType", "기타"}}, nullptr},
      {"any ids in the lists", {{"twinIds", {99999, 99999}}, {"diffBanIds", {-1}}}, nullptr},
  };
  // Gives the update calls a real target, so that a refused update is due to the record and not to
  // a missing id.
  const auto existing = add(valid_upsert("기존"));
  for (const Case& c : cases) {
    Json upsert = valid_upsert();
    for (auto it = c.patch.begin(); it != c.patch.end(); ++it) upsert[it.key()] = it.value();
    // Taken afresh for each case, because every accepted case adds a row and audit entries.
    const auto rows = query_int("SELECT COUNT(*) FROM student");
    const auto audit = last_audit_id();
    const auto added = call("students_add", add_args(upsert));
    const auto updated = call("students_update", Json{{"id", existing}, {"student", upsert}}.dump());
    // An unknown id with a bad record answers the rule, not "학생 없음".
    const auto unknown = call("students_update", Json{{"id", 424242}, {"student", upsert}}.dump());
    if (c.message) {
      EXPECT_EQ(added.json, error_text("Validation", c.message)) << c.what;
      EXPECT_EQ(updated.json, error_text("Validation", c.message)) << c.what;
      EXPECT_EQ(unknown.json, error_text("Validation", c.message)) << c.what;
      EXPECT_EQ(query_int("SELECT COUNT(*) FROM student"), rows) << c.what;
      EXPECT_EQ(last_audit_id(), audit) << c.what;
    } else {
      // An accepted patch is added as a new row and also written over `existing`. Later accepted
      // cases overwrite `existing` again, so the name with spaces remains in one row, which is the
      // count checked after the loop.
      EXPECT_TRUE(added.ok && updated.ok) << c.what << ": " << added.json << " / " << updated.json;
      EXPECT_EQ(unknown.json, error_text("NotFound", "학생 없음")) << c.what;
    }
  }
  // The name is stored exactly as sent, spaces included.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student WHERE name = ' 홍길동 '"), 1);
}

TEST_F(Students, RecordArgumentsAreReadStrictly) {
  struct Case {
    const char* what;
    std::string args;
    std::string refusal;  // empty: accepted
  };
  // Builds the arguments from a valid record with one key replaced, so a refusal can be traced to
  // that key alone.
  auto with = [](const char* key, Json value) {
    Json u = valid_upsert();
    u[key] = std::move(value);
    return add_args(u);
  };
  auto without = [](const char* key) {
    Json u = valid_upsert();
    u.erase(key);
    return add_args(u);
  };
  const std::string pre = "invalid args `student` for command `students_add`: ";
  // Whole floats such as 3.0 are refused where an i32 is expected, while the integer 87 is
  // accepted for `scoreTotal`. The id 2147483648 is one above the largest i32. A `Json` object
  // cannot hold a key twice, so the duplicate is inserted as text at position 1, right after the
  // opening brace.
  const Case cases[] = {
      {"no class number", without("prevClassNo"), ""},
      {"null class number", with("prevClassNo", nullptr), ""},
      {"extra id key", with("id", 5), ""},
      {"no twinIds", without("twinIds"), pre + "missing field `twinIds`"},
      {"null twinIds", with("twinIds", nullptr), pre + "field `twinIds`: invalid type: null, expected a sequence"},
      {"confirmed 1", with("confirmed", 1), pre + "field `confirmed`: invalid type: integer `1`, expected a boolean"},
      {"whole float class", with("prevClassNo", 3.0),
       pre + "field `prevClassNo`: invalid type: floating point `3.0`, expected i32"},
      {"fractional level", with("guideScore", 1.5),
       pre + "field `guideScore`: invalid type: floating point `1.5`, expected i32"},
      {"numeric name", with("name", 5), pre + "field `name`: invalid type: integer `5`, expected a string"},
      {"numeric note", with("notes", 5), pre + "field `notes`: invalid type: integer `5`, expected a string"},
      {"null gender", with("gender", nullptr), pre + "field `gender`: invalid type: null, expected a string"},
      {"id out of range", with("sameBanIds", {2147483648LL}),
       pre + "field `sameBanIds`: element 0: invalid value: integer `2147483648`, expected i32"},
      {"fraction in a list", with("diffBanIds", {1.5}),
       pre + "field `diffBanIds`: element 0: invalid type: floating point `1.5`, expected i32"},
      {"integer score", with("scoreTotal", 87), ""},
      {"duplicate key in the record",
       R"({"schoolYear":2026,"grade":3,"student":)" + valid_upsert().dump().insert(1, R"("name":"가",)") + "}",
       pre + "duplicate field `name`"},
      {"whole float year", R"({"schoolYear":2027.0,"grade":3,"student":)" + valid_upsert().dump() + "}",
       "invalid args `schoolYear` for command `students_add`: invalid type: floating point `2027.0`, expected i32"},
      {"year as text", R"({"schoolYear":"2027","grade":3,"student":)" + valid_upsert().dump() + "}",
       "invalid args `schoolYear` for command `students_add`: invalid type: string \"2027\", expected i32"},
      {"no student", R"({"schoolYear":2027,"grade":3})",
       "invalid args `student` for command `students_add`: command students_add missing required key student"},
  };
  for (const Case& c : cases) {
    const auto rows = query_int("SELECT COUNT(*) FROM student");
    const auto audit = last_audit_id();
    const auto r = call("students_add", c.args);
    if (c.refusal.empty()) {
      EXPECT_TRUE(r.ok) << c.what << ": " << r.json;
    } else {
      // Argument refusals are a bare JSON string, not the `error_text` form that carries a kind.
      // They must also leave the table and the audit log as they were.
      EXPECT_EQ(r.json, Json(c.refusal).dump()) << c.what;
      EXPECT_EQ(query_int("SELECT COUNT(*) FROM student"), rows) << c.what;
      EXPECT_EQ(last_audit_id(), audit) << c.what;
    }
  }
  // A duplicate key in any row of a replacement refuses the whole argument.
  Json second = valid_upsert("둘");
  // The first row is valid and the second carries the repeated key, so the check has to reach past
  // element 0. The expected message names the field but no element, unlike the missing-field
  // refusal that follows.
  std::string rows = "[" + valid_upsert("하나").dump() + "," + second.dump().insert(1, R"("excluded":true,)") + "]";
  EXPECT_EQ(call("students_replace", R"({"schoolYear":2026,"grade":3,"rows":)" + rows + "}").json,
            Json("invalid args `rows` for command `students_replace`: duplicate field `excluded`").dump());
  EXPECT_EQ(call("students_replace", R"({"schoolYear":2026,"grade":3,"rows":[{"name":"x"}]})").json,
            Json("invalid args `rows` for command `students_replace`: element 0: missing field `gender`").dump());
  // Element numbers count from zero, so the float in second place is reported as element 1.
  EXPECT_EQ(call("students_set_confirmed", R"({"ids":[1,2.0],"confirmed":true})").json,
            Json("invalid args `ids` for command `students_set_confirmed`: element 1: invalid type: floating point "
                 "`2.0`, expected i32")
                .dump());
  EXPECT_EQ(call("students_set_confirmed", R"({"ids":[1],"confirmed":0})").json,
            Json("invalid args `confirmed` for command `students_set_confirmed`: invalid type: integer `0`, expected "
                 "a boolean")
                .dump());
}

TEST_F(Students, RecordsAnswerEveryKeyInOrder) {
  Json full = valid_upsert(" 박 둘 ");
  full["prevClassNo"] = 2;
  full["prevClassOrder"] = 17;
  full["gender"] = "M";
  full["scoreTotal"] = 87.25;
  full["birthDate"] = "20130405";
  full["address"] = "";  // an empty text stays an empty text
  full["phone"] = "010-1234-5678";
  full["prevSchool"] = "한빛초";
  full["engName"] = "Park Dul";
  full["engLevel"] = "A";
  full["vietLevel"] = "B";
  full["studentNo"] = "30217";
  full["prevClassName"] = "매화";
  // The id lists are neither sorted nor unique, and one holds a negative id. A command that
  // sorted, deduplicated or looked up the ids would fail the comparison below.
  full["twinIds"] = {12, 40, 7};
  full["sameBanIds"] = {3, -1, 3};
  full["diffBanIds"] = {9};
  full["guideScore"] = 2;
  full["guideNote"] = "교우관계";
  full["studyScore"] = 3;
  full["studyNote"] = "기초학력";
  full["specialEdu"] = true;
  full["specialNote"] = "보조인력";
  full["transferType"] = "정원외";
  full["multiCulture"] = true;
  full["otherFlag"] = true;
  full["welfare"] = true;
  full["teacherChild"] = true;
  full["notes"] = "비고";
  full["confirmed"] = true;
  full["excluded"] = true;

  // Year 2027 and grade 4 differ from the defaults of `add_args`, so the two scope checks below
  // cannot pass by accident.
  const Json added = Json::parse(call("students_add", add_args(full, 2027, 4)).json);
  ASSERT_EQ(keys_of(added), kStudentKeys);
  EXPECT_EQ(added["createdAt"], added["updatedAt"]);
  // Every written value comes back unchanged, under the key it was sent with.
  for (auto it = full.begin(); it != full.end(); ++it) EXPECT_EQ(added[it.key()], it.value()) << it.key();
  EXPECT_EQ(added["schoolYear"], 2027);
  EXPECT_EQ(added["grade"], 4);
  // The query has no WHERE clause and relies on this being the sole student so far, so it must run
  // before the sparse record is added. The stored lists are compact JSON text without spaces.
  EXPECT_EQ(query_text("SELECT twin_ids || same_ban_ids || diff_ban_ids FROM student"), "[12,40,7][3,-1,3][9]");

  // A sparse record: every key still present, absent values null.
  const Json sparse = Json::parse(call("students_add", add_args(valid_upsert(), 2027, 4)).json);
  // Absent values have to appear as null keys instead of being left out, or this comparison with
  // the full key list would fail.
  ASSERT_EQ(keys_of(sparse), kStudentKeys);
  EXPECT_TRUE(sparse["scoreTotal"].is_null());
  EXPECT_TRUE(sparse["transferType"].is_null());
  EXPECT_EQ(sparse["twinIds"].dump(), "[]");
  EXPECT_EQ(query_text("SELECT twin_ids FROM student WHERE id = " + std::to_string(sparse["id"].get<int>())), "[]");

  const Json listed = Json::parse(call("students_list", R"({"schoolYear":2027,"grade":4})").json);
  // The sparse record is listed first although it was added second. The full record is therefore
  // at index 1 here and in the listing after the raw UPDATE.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(keys_of(listed[0]), kStudentKeys);
  // The listed text is the answered text.
  EXPECT_EQ(listed[1].dump(), added.dump());

  // Stored values that cannot be taken at face value: a list that does not
  // parse reads as empty, a score that is not finite as null.
  exec("UPDATE student SET twin_ids = '[1,2]x', same_ban_ids = '[ 1 , 2 ]', diff_ban_ids = '[2147483648]', "
       "score_total = 9e999 WHERE id = " + std::to_string(added["id"].get<int>()));
  const Json odd = Json::parse(call("students_list", R"({"schoolYear":2027,"grade":4})").json)[1];
  // Each list is judged as a whole: the trailing x empties the first, spaces are accepted in the
  // second, and one id above the i32 range empties the third. SQLite reads 9e999 as infinity,
  // which JSON cannot express, hence the null score.
  EXPECT_EQ(odd["twinIds"].dump(), "[]");
  EXPECT_EQ(odd["sameBanIds"].dump(), "[1,2]");
  EXPECT_EQ(odd["diffBanIds"].dump(), "[]");
  EXPECT_TRUE(odd["scoreTotal"].is_null());

  // A value of the wrong type in an integer column fails the whole list, in
  // Korean words that name the row for the support desk.
  const std::string sparse_id = std::to_string(sparse["id"].get<int>());
  // SQLite keeps text that does not look like a number as text even in an integer column, so this
  // update succeeds and the fault appears on reading.
  exec("UPDATE student SET prev_class_no = 'abc' WHERE id = " + sparse_id);
  EXPECT_EQ(call("students_list", R"({"schoolYear":2027,"grade":4})").json,
            error_text("Db", "저장된 값을 읽을 수 없습니다 (표 student, 행 id " + sparse_id +
                                 ", 열 prev_class_no) — 다른 프로그램이 알맞지 않은 값을 써 넣은 것 같습니다. 위 문구를 "
                                 "그대로 고객센터에 알려 주세요"));
}

TEST_F(Students, ListOrderAndScope) {
  EXPECT_EQ(ok("students_list", R"({"schoolYear":2026,"grade":3})"), "[]");
  // An empty optional is sent as an explicit null, so the record has no class number or order to
  // sort by.
  auto at = [](std::optional<int> cls, std::optional<int> order, const char* name) {
    Json u = valid_upsert(name);
    u["prevClassNo"] = cls ? Json(*cls) : Json(nullptr);
    u["prevClassOrder"] = order ? Json(*order) : Json(nullptr);
    return u;
  };
  // Added out of order on purpose of the sort: a null class comes first, then class, then order
  // within the class. "a2" and "a1-later" tie on 1/1 and keep the order they were added in;
  // sorting by name would swap them.
  add(at(2, 1, "c"));
  add(at(1, 2, "b"));
  add(at(1, 1, "a2"));
  add(at(std::nullopt, 5, "none"));
  add(at(1, 1, "a1-later"));
  add(at(1, 1, "other grade"), 2026, 4);
  add(at(1, 1, "other year"), 2027, 3);
  const Json listed = ok_json("students_list", R"({"schoolYear":2026,"grade":3})");
  std::vector<std::string> names;
  for (const Json& s : listed) names.push_back(s["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"none", "a2", "a1-later", "b", "c"}));
  // A negative year is a valid i32 and simply matches no rows, so the answer is an empty list and
  // not a refusal.
  EXPECT_EQ(ok("students_list", R"({"schoolYear":-1,"grade":3})"), "[]");
}

TEST_F(Students, AddIsAuditedWithTheNameAsSent) {
  const auto before = last_audit_id();
  const auto id = add(valid_upsert(" 이 름 "));
  // The two blanks after the id are the separator and the name's own leading space. Trimming the
  // name before the audit would leave one.
  EXPECT_EQ(audit_rows(before), (std::vector<std::string>{"CREATE student " + std::to_string(id) + "  이 름  admin"}));
}

TEST_F(Students, AddAnswersTheStoredRecordEvenWhenItCannotBeReadBack) {
  // The row is stored, but a trigger leaves a value the record reader refuses.
  exec("CREATE TRIGGER spoil AFTER INSERT ON student BEGIN "
       "UPDATE student SET prev_class_order = 'x' WHERE id = NEW.id; END");
  // The trigger replaces this 4 with the text 'x' in the stored row, so an answer of 4 must come
  // from the values written, not from the row.
  Json u = valid_upsert("남은 학생");
  u["prevClassOrder"] = 4;
  const auto r = call("students_add", add_args(u));
  ASSERT_TRUE(r.ok) << r.json;
  const Json answered = Json::parse(r.json);
  EXPECT_EQ(keys_of(answered), kStudentKeys);
  EXPECT_EQ(answered["name"], "남은 학생");
  EXPECT_EQ(answered["prevClassOrder"], 4);
  EXPECT_EQ(answered["createdAt"], answered["updatedAt"]);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student"), 1);
  // The answered id has to be the stored one, because the page would use it for later updates even
  // though the read-back failed.
  EXPECT_EQ(query_int("SELECT id FROM student"), answered["id"].get<int>());
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log WHERE action = 'CREATE' AND target = 'student'"), 1);
}

TEST_F(Students, UpdateRewritesTheRecordButNotItsScope) {
  const auto id = add(valid_upsert("원래"));
  // Backdating makes the time checks reliable. The stored times have whole seconds, so an add and
  // an update within the same second would otherwise look alike.
  exec("UPDATE student SET confirmed = 1, created_at = '2000-01-01 00:00:00', updated_at = '2000-01-01 00:00:00'");
  Json u = valid_upsert("바뀐");
  u["confirmed"] = false;  // un-confirms
  u["sameBanIds"] = {7, 7};
  const auto before = last_audit_id();
  // The arguments hold an id and a record but no year or grade, so the row has to keep 2026 and 3
  // from when it was added.
  const Json updated = ok_json("students_update", Json{{"id", id}, {"student", u}}.dump());
  EXPECT_EQ(keys_of(updated), kStudentKeys);
  EXPECT_EQ(updated["name"], "바뀐");
  EXPECT_EQ(updated["confirmed"], false);
  EXPECT_EQ(updated["sameBanIds"].dump(), "[7,7]");
  EXPECT_EQ(updated["schoolYear"], 2026);
  EXPECT_EQ(updated["grade"], 3);
  EXPECT_EQ(updated["createdAt"], "2000-01-01 00:00:00");
  EXPECT_NE(updated["updatedAt"], "2000-01-01 00:00:00");
  EXPECT_EQ(audit_rows(before), (std::vector<std::string>{"UPDATE student " + std::to_string(id) + " - admin"}));

  // An update that finds no row must not leave an audit entry, so the last id is compared again
  // after the refusal.
  const auto audit = last_audit_id();
  EXPECT_EQ(call("students_update", Json{{"id", id + 100}, {"student", u}}.dump()).json,
            error_text("NotFound", "학생 없음"));
  EXPECT_EQ(last_audit_id(), audit);
}

TEST_F(Students, DeleteCleansEveryReferenceToTheId) {
  // The rows are set up with raw list texts, including malformed ones, and with the update time
  // 2000-01-01 00:00:00, against which the checks below detect rewriting.
  put_student(4, 2026, "[]", "[]", "[]");
  put_student(1, 2026, "[]", "[14]", "[]");          // only a lookalike: untouched
  put_student(2, 2026, "[4]", "[4,9,4]", "[40,4]");  // every list holds 4
  put_student(3, 2025, "[]", "[]", "[4]");           // another school year
  put_student(5, 2026, "[4,x]", "[4, 9]", "[]");     // an unreadable list stays as stored
  put_group(1, 2026, "g1", "[4,4,9]");
  put_group(2, 2026, "g2", "[14,40]");
  put_group(3, 2025, "g3", "[4]");
  put_group(4, 2026, "g4", "[4,\"x\"]");
  const auto before = last_audit_id();

  EXPECT_EQ(ok("students_delete", R"({"id":4})"), "null");

  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student WHERE id = 4"), 0);
  // Joins the three lists and the update time into one text, so a single comparison covers both
  // the clean-up and the untouched time.
  auto lists = [&](int id) {
    return query_text("SELECT twin_ids || ' ' || same_ban_ids || ' ' || diff_ban_ids || ' ' || updated_at "
                      "FROM student WHERE id = " + std::to_string(id));
  };
  EXPECT_EQ(lists(1), "[] [14] [] 2000-01-01 00:00:00");
  // Students keep their update time: nobody edited them.
  EXPECT_EQ(lists(2), "[] [9] [40] 2000-01-01 00:00:00");
  // References are removed in other school years too: this student belongs to 2025 while the
  // deleted one belonged to 2026.
  EXPECT_EQ(lists(3), "[] [] [] 2000-01-01 00:00:00");
  // Lists are handled one by one. The unreadable twin list keeps its 4, while "[4, 9]" in the same
  // row is cleaned and rewritten without the space as "[9]".
  EXPECT_EQ(lists(5), "[4,x] [9] [] 2000-01-01 00:00:00");
  // In SQLite the comparison yields 1 or 0, so a trailing 1 means the group kept its old update
  // time and 0 means it was given a new one.
  auto group = [&](int id) {
    return query_text("SELECT member_ids || ' ' || (updated_at = '2000-01-01 00:00:00') FROM ban_group WHERE id = " +
                      std::to_string(id));
  };
  EXPECT_EQ(group(1), "[9] 0");  // changed, with a new update time
  EXPECT_EQ(group(2), "[14,40] 1");
  EXPECT_EQ(group(3), "[] 0");  // a group may be left empty; it is not deleted
  EXPECT_EQ(group(4), "[4,\"x\"] 1");
  // The delete is one audit entry; the students and groups whose lists were cleaned get none of
  // their own.
  EXPECT_EQ(audit_rows(before), (std::vector<std::string>{"DELETE student 4 - admin"}));
}

TEST_F(Students, DeleteOfAMissingIdStillCleansTheListsThatNameIt) {
  put_student(1, 2026, "[77]", "[]", "[]");
  put_group(1, 2026, "g", "[77,1]");
  const auto before = last_audit_id();
  // No student 77 exists, yet the clean-up stays in force although the command answers NotFound.
  // Rolling back on a missing row would leave the stale ids in place.
  EXPECT_EQ(call("students_delete", R"({"id":77})").json, error_text("NotFound", "학생 없음"));
  EXPECT_EQ(query_text("SELECT twin_ids FROM student WHERE id = 1"), "[]");
  EXPECT_EQ(query_text("SELECT member_ids FROM ban_group WHERE id = 1"), "[1]");
  EXPECT_TRUE(audit_rows(before).empty());
}

TEST_F(Students, DeleteThatFailsPartWayChangesNothing) {
  put_student(4, 2026, "[]", "[]", "[]");
  put_student(1, 2026, "[4]", "[]", "[]");
  put_group(1, 2026, "g", "[4,1]");
  // The last statement of the delete fails.
  exec("CREATE TRIGGER keep BEFORE DELETE ON student BEGIN SELECT RAISE(ABORT, '삭제 막힘'); END");
  const auto before = last_audit_id();
  // The trigger's own message reaches the caller as a Db error. The references to 4 must read as
  // before, so the clean-up and the delete have to share one transaction; contrast this with the
  // missing id, where the clean-up is kept.
  EXPECT_EQ(call("students_delete", R"({"id":4})").json, error_text("Db", "삭제 막힘"));
  EXPECT_EQ(query_text("SELECT twin_ids FROM student WHERE id = 1"), "[4]");
  EXPECT_EQ(query_text("SELECT member_ids FROM ban_group WHERE id = 1"), "[4,1]");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student"), 2);
  EXPECT_TRUE(audit_rows(before).empty());
}

TEST_F(Students, DeleteAllRemovesOnlyTheGradesStudents) {
  // Deleting from an empty grade succeeds with 0 and is still audited, which gives the "2026/3:0"
  // entry checked at the end.
  EXPECT_EQ(ok("students_delete_all", R"({"schoolYear":2026,"grade":3})"), "0");
  add(valid_upsert("a"));
  add(valid_upsert("b"));
  add(valid_upsert("c"), 2026, 2);
  put_group(9, 2026, "g", "[1,2]");
  EXPECT_EQ(ok("students_delete_all", R"({"schoolYear":2026,"grade":3})"), "2");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student"), 1);
  // Unlike `students_delete`, this command leaves group lists alone: ids 1 and 2 stay listed
  // although their students are gone.
  EXPECT_EQ(query_text("SELECT member_ids FROM ban_group"), "[1,2]");
  EXPECT_EQ(query_text("SELECT group_concat(target_id || ':' || detail, ',') FROM audit_log "
                       "WHERE action = 'DELETE_ALL'"),
            "2026/3:0,2026/3:2");
}

TEST_F(Students, ReplaceValidatesEveryRowBeforeWriting) {
  const auto a = add(valid_upsert("old1"));
  add(valid_upsert("old2"));
  const auto before = last_audit_id();
  // The third row has no name and the fourth a bad gender. The expected message is the third
  // row's, so rows are checked in order and the first fault is reported, before old1 and old2 are
  // deleted.
  Json rows = Json::array({valid_upsert("new1"), valid_upsert("new2"), valid_upsert(""), valid_upsert("new4")});
  rows[3]["gender"] = "X";
  EXPECT_EQ(call("students_replace", Json{{"schoolYear", 2026}, {"grade", 3}, {"rows", rows}}.dump()).json,
            error_text("Validation", "성명은 필수입니다"));
  EXPECT_EQ(query_text("SELECT group_concat(name, ',') FROM (SELECT name FROM student ORDER BY id)"), "old1,old2");
  EXPECT_TRUE(audit_rows(before).empty());

  // A statement failing inside the transaction rolls the whole roster back.
  exec("CREATE TRIGGER bomb BEFORE INSERT ON student WHEN NEW.name = '폭탄' BEGIN SELECT RAISE(ABORT, '넣기 "
       "실패'); END");
  // The first row goes in without trouble and the second sets off the trigger. By then the old
  // roster may already be deleted, so the rollback has to restore it and drop "new1" as well.
  rows = Json::array({valid_upsert("new1"), valid_upsert("폭탄")});
  EXPECT_EQ(call("students_replace", Json{{"schoolYear", 2026}, {"grade", 3}, {"rows", rows}}.dump()).json,
            error_text("Db", "넣기 실패"));
  EXPECT_EQ(query_text("SELECT group_concat(name, ',') FROM (SELECT name FROM student ORDER BY id)"), "old1,old2");
  EXPECT_TRUE(audit_rows(before).empty());

  // Success: new ids, lists as sent (not translated), other grades untouched.
  add(valid_upsert("other grade"), 2026, 2);
  Json kept = valid_upsert("new1");
  // This is the id of old1, which the replacement is about to delete. It must be stored as sent,
  // so a caller cannot refer to the new rows by their old ids.
  kept["sameBanIds"] = {a};
  rows = Json::array({kept, valid_upsert("new2"), valid_upsert("new3")});
  EXPECT_EQ(ok("students_replace", Json{{"schoolYear", 2026}, {"grade", 3}, {"rows", rows}}.dump()),
            R"({"deleted":2,"inserted":3})");
  const Json listed = ok_json("students_list", R"({"schoolYear":2026,"grade":3})");
  ASSERT_EQ(listed.size(), 3u);
  // `a + 1` is the id of old2, so the first new id lies above both replaced students and no old id
  // is reused.
  EXPECT_GT(listed[0]["id"].get<int>(), a + 1);
  EXPECT_EQ(listed[0]["sameBanIds"].dump(), "[" + std::to_string(a) + "]");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student WHERE grade = 2"), 1);
  // An empty roster is a valid replacement: it clears the grade and reports 3 deleted and 0
  // inserted.
  EXPECT_EQ(ok("students_replace", R"({"schoolYear":2026,"grade":3,"rows":[]})"), R"({"deleted":3,"inserted":0})");
  // Going back three from the last audit id selects exactly three entries: the add in grade 2 and
  // the two successful replacements. The two failed attempts earlier in the test left none.
  EXPECT_EQ(audit_rows(last_audit_id() - 3),
            (std::vector<std::string>{"CREATE student 3 other grade admin",  // ids of a rolled-back replacement are not used up
                                      "REPLACE student 2026/3 deleted 2, inserted 3 admin",
                                      "REPLACE student 2026/3 deleted 3, inserted 0 admin"}));
}

TEST_F(Students, SetConfirmedCountsEveryListedRowInOneTransaction) {
  const auto five = add(valid_upsert("five"));
  const auto six = add(valid_upsert("six"));
  const auto before = last_audit_id();
  // The same id twice counts as two, because the answer sums the rows changed by each listed id.
  // In the third call the unknown 999 adds nothing and six adds one, giving 1.
  const std::string five_twice = "[" + std::to_string(five) + "," + std::to_string(five) + "]";
  EXPECT_EQ(ok("students_set_confirmed", R"({"ids":)" + five_twice + R"(,"confirmed":true})"), "2");
  EXPECT_EQ(ok("students_set_confirmed", R"({"ids":[],"confirmed":true})"), "0");
  EXPECT_EQ(ok("students_set_confirmed", R"({"ids":[999,)" + std::to_string(six) + R"(],"confirmed":false})"), "1");
  EXPECT_EQ(audit_rows(before), (std::vector<std::string>{"CONFIRM student - 2명 admin", "CONFIRM student - 0명 admin",
                                                          "UNCONFIRM student - 1명 admin"}));
  // Still 1, since the un-confirming call named just 999 and six.
  EXPECT_EQ(query_int("SELECT confirmed FROM student WHERE id = " + std::to_string(five)), 1);

  // A failing update leaves every row as it was and audits nothing.
  exec("CREATE TRIGGER refuse BEFORE UPDATE OF confirmed ON student WHEN NEW.id = " + std::to_string(six) +
       " BEGIN SELECT RAISE(ABORT, '확정 막힘'); END");
  const auto audit = last_audit_id();
  // Five is listed before six, so its update can succeed before the trigger aborts on six. Five
  // reading 1 afterwards shows that the partial change was undone.
  EXPECT_EQ(call("students_set_confirmed",
                 "{\"ids\":[" + std::to_string(five) + "," + std::to_string(six) + "],\"confirmed\":false}")
                .json,
            error_text("Db", "확정 막힘"));
  EXPECT_EQ(query_int("SELECT confirmed FROM student WHERE id = " + std::to_string(five)), 1);
  EXPECT_EQ(last_audit_id(), audit);
}

TEST_F(Students, ConfirmingAWholeGradeAndCountingTheRest) {
  // Ten of the 30 start confirmed, leaving 20. Records 0, 7, 14, 21 and 28 are excluded; three of
  // those are unconfirmed, so a count that skipped them would give 17.
  for (int i = 0; i < 30; ++i) {
    Json u = valid_upsert("s" + std::to_string(i));
    u["confirmed"] = i < 10;
    u["excluded"] = i % 7 == 0;
    add(u);
  }
  add(valid_upsert("other grade"), 2026, 1);
  EXPECT_EQ(ok("students_unconfirmed_count", R"({"schoolYear":2026,"grade":3})"), "20");  // excluded ones too
  const auto before = last_audit_id();
  // The answer is 30 and not 20: rows that were already confirmed are counted as well.
  EXPECT_EQ(ok("students_set_confirmed_all", R"({"schoolYear":2026,"grade":3,"confirmed":true})"), "30");
  EXPECT_EQ(ok("students_unconfirmed_count", R"({"schoolYear":2026,"grade":3})"), "0");
  EXPECT_EQ(ok("students_unconfirmed_count", R"({"schoolYear":2026,"grade":1})"), "1");
  EXPECT_EQ(ok("students_set_confirmed_all", R"({"schoolYear":2026,"grade":3,"confirmed":false})"), "30");
  // A year without students answers 0 and is still audited, as the last expected entry shows.
  EXPECT_EQ(ok("students_set_confirmed_all", R"({"schoolYear":2030,"grade":3,"confirmed":false})"), "0");
  EXPECT_EQ(audit_rows(before),
            (std::vector<std::string>{"CONFIRM_ALL student 2026/3 30명 admin", "UNCONFIRM_ALL student 2026/3 30명 admin",
                                      "UNCONFIRM_ALL student 2030/3 0명 admin"}));
}

TEST_F(Students, GuardsByRole) {
  const auto id = add(valid_upsert());
  const std::string student = valid_upsert().dump();
  struct Case {
    const char* command;
    std::string args;
    bool admin_only;
  };
  // The arguments are well formed, so a refusal comes from the guard and not from parsing. The
  // bulk admin commands use grade 9, which has no students, so the record under `id` is at stake
  // in `students_delete` alone.
  const Case cases[] = {
      {"students_list", R"({"schoolYear":2026,"grade":3})", false},
      {"students_add", R"({"schoolYear":2026,"grade":3,"student":)" + student + "}", false},
      {"students_update", R"({"id":)" + std::to_string(id) + R"(,"student":)" + student + "}", false},
      {"students_delete", R"({"id":)" + std::to_string(id) + "}", true},
      {"students_delete_all", R"({"schoolYear":2026,"grade":9})", true},
      // Refused before its rows are validated.
      {"students_replace", R"({"schoolYear":2026,"grade":9,"rows":[)" + valid_upsert("").dump() + "]}", true},
      {"students_upload",
       R"({"schoolYear":2026,"grade":9,"plan":{"updates":[],"deletions":[],"additions":[],"groupDeletions":[],)"
       R"("groupUpdates":[],"groupCreations":[],"entries":[]}})",
       true},
      {"students_set_confirmed", R"({"ids":[],"confirmed":false})", false},
      {"students_set_confirmed_all", R"({"schoolYear":2026,"grade":9,"confirmed":false})", false},
      {"students_unconfirmed_count", R"({"schoolYear":2026,"grade":3})", false},
  };
  for (const Case& c : cases) {
    // The previous round ended signed in as a user, so each round signs out before it tests the
    // unauthenticated call.
    sign_out();
    // Taken before the user signs in, so the later comparison also relies on `sign_in` adding no
    // audit entry of its own.
    const auto audit = last_audit_id();
    EXPECT_EQ(call(c.command, c.args).json, error_text("Unauthorized", "로그인이 필요합니다")) << c.command;
    sign_in(Role::User);
    const auto r = call(c.command, c.args);
    if (c.admin_only) {
      EXPECT_EQ(r.json, error_text("Forbidden", "관리자 권한이 필요합니다")) << c.command;
      EXPECT_EQ(last_audit_id(), audit) << c.command;
    } else {
      EXPECT_TRUE(r.ok) << c.command << ": " << r.json;
    }
  }
  // The forbidden delete named this id, so the row still being there shows the guard stopped the
  // command before it wrote.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM student WHERE id = " + std::to_string(id)), 1);
  // What a user changed is audited under that user.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log WHERE username = 'teacher' AND action = 'CREATE'"), 1);
}

TEST_F(Students, AFullDiskIsToldInKoreanAndTheRosterStaysAsItWas) {
  add(valid_upsert("old1"));
  const auto before = last_audit_id();
  // The database's size limit stands in for the disk: the engine reports both alike.
  exec("PRAGMA max_page_count = " + std::to_string(query_int("PRAGMA page_count") + 2));
  // The notes alone come to 300 × 400 = 120,000 bytes, which must exceed the two spare pages plus
  // whatever deleting the old roster frees.
  Json rows = Json::array();
  for (int i = 0; i < 300; ++i) {
    Json row = valid_upsert("학생" + std::to_string(i));
    row["notes"] = std::string(400, 'n');
    rows.push_back(row);
  }
  const auto replaced = call("students_replace", Json{{"schoolYear", 2026}, {"grade", 3}, {"rows", rows}}.dump());
  EXPECT_EQ(replaced.json, error_text("Db", db::kDiskFullMessage));
  // A record within every text limit, still larger than the room left.
  Json big = valid_upsert("큰 학생");
  std::string long_note;
  // The character takes three bytes in UTF-8, so each note is 6,000 bytes and the four together
  // 24,000. A higher page allowance above would need larger texts here.
  for (int i = 0; i < 2000; ++i) long_note += "가";
  for (const char* key : {"notes", "guideNote", "studyNote", "specialNote"}) big[key] = long_note;
  EXPECT_EQ(call("students_add", add_args(big)).json, error_text("Db", db::kDiskFullMessage));
  // The replacement has to remove old1 before it is done, so finding it as the sole name shows
  // that running out of room rolled back the delete along with the inserts.
  EXPECT_EQ(query_text("SELECT group_concat(name, ',') FROM student"), "old1");
  EXPECT_TRUE(audit_rows(before).empty());
}
