// A write that is stored but cannot be read back: every command that answers
// the record it wrote answers it as written, keeps the write and its audit row.
// A trigger removes each row right after the write, so reading it back finds
// nothing.
#include <gtest/gtest.h>

#include <string>

#include "roster_test_support.hpp"

namespace corvilex::test {
namespace {

// Signs in as admin before each test, which is why the run records below expect `createdBy` to be
// "admin".
class StoredAnswers : public RosterFixture {
 protected:
  void SetUp() override {
    RosterFixture::SetUp();
    sign_in(Role::Admin);
  }

  // Non-null values stand for "*" in `expected`; everything else must match,
  // keys in the same order.
  static void expect_answer(const Json& answered, const Json& expected, const std::string& what) {
    // The loop advances both iterators but tests just the expected one, so equal sizes are
    // required before it starts. A fatal assertion here leaves this helper, not the calling test.
    ASSERT_EQ(answered.size(), expected.size()) << what << ": " << answered.dump();
    auto a = answered.begin();
    for (auto e = expected.begin(); e != expected.end(); ++e, ++a) {
      EXPECT_EQ(a.key(), e.key()) << what;
      if (*e == "*") {
        EXPECT_FALSE(a->is_null()) << what << " " << a.key();
      } else {
        EXPECT_EQ(*a, *e) << what << " " << a.key();
      }
    }
  }
};

TEST_F(StoredAnswers, RecordsWhoseRowIsGoneAreAnsweredAsWritten) {
  // Rows for the updates, each removed by its own case.
  ok("groups_create", R"({"schoolYear":2025,"grade":3,"group":{"groupCode":"G0","memberIds":[]}})");
  // Creates runs 1, 2 and 3, one each for rename, unconfirm and archive, because the trigger
  // deletes the row a case touches. The run saved by a case below therefore gets id 4, just as the
  // group created there gets id 2 after G0.
  for (int i = 0; i < 3; ++i)
    ok("runs_save", R"({"req":{"schoolYear":2025,"grade":3,"caseCode":null,"label":"초안","algoVersion":"v",)"
                    R"("configJson":"{}","resultJson":"{}","studentIds":[5,6],"classCount":2}})");
  // Run 2 must be confirmed first so that `runs_unconfirm` has a state to undo; its expected
  // answer is DRAFT with a null `confirmedAt`.
  ok("runs_confirm", R"({"id":2})");
  const std::int32_t student = add(valid_upsert("원래"), 2025, 3);
  ASSERT_EQ(student, 1);
  // Differs from the stored student in two fields, the same two that the expected record below
  // overrides.
  Json changed = valid_upsert("바뀐 이름");
  changed["prevClassNo"] = 4;

  struct Case {
    const char* trigger;  // table and event
    const char* command;
    std::string args;
    Json expected;
  };
  // Each trigger names the table that its command writes. The expected answers are the written
  // values after the command's own changes: the code " G1 " comes back as "G1", a new run is
  // DRAFT, and omitted or cleared texts are null. Ids and states depend on the rows set up above.
  const Case cases[] = {
      {"AFTER INSERT ON ban_group", "groups_create",
       R"({"schoolYear":2025,"grade":3,"group":{"groupCode":" G1 ","description":"설명","memberIds":[1,2]}})",
       Json::parse(R"({"id":2,"schoolYear":2025,"grade":3,"groupCode":"G1","description":"설명","memberIds":[1,2],)"
                   R"("updatedAt":"*"})")},
      {"AFTER UPDATE ON ban_group", "groups_update",
       R"({"id":1,"group":{"groupCode":"G9","description":null,"memberIds":[3,4]}})",
       Json::parse(R"({"id":1,"schoolYear":2025,"grade":3,"groupCode":"G9","description":null,"memberIds":[3,4],)"
                   R"("updatedAt":"*"})")},
      {"AFTER INSERT ON ban_config", "banconfig_save",
       R"({"schoolYear":2025,"grade":3,"caseCode":"A","configJson":"{\"classCount\":4}"})",
       Json::parse(R"({"id":1,"schoolYear":2025,"grade":3,"caseCode":"A","configJson":"{\"classCount\":4}",)"
                   R"("executedAt":null,"updatedAt":"*"})")},
      {"AFTER INSERT ON assignment_run", "runs_save",
       R"({"req":{"schoolYear":2025,"grade":3,"caseCode":"B","schoolName":"코르빌중","label":"2차",)"
       R"("algoVersion":"v","configJson":"{}","resultJson":"{}","studentIds":[1,2,3],"classCount":3,"note":"메모"}})",
       Json::parse(R"({"id":4,"schoolYear":2025,"grade":3,"caseCode":"B","schoolName":"코르빌중","label":"2차",)"
                   R"("status":"DRAFT","studentCount":3,"classCount":3,"note":"메모","createdBy":"admin",)"
                   R"("createdAt":"*","confirmedAt":null,"archivedAt":null})")},
      {"AFTER UPDATE ON assignment_run", "runs_rename", R"({"id":1,"label":"새 이름","note":null})",
       Json::parse(R"({"id":1,"schoolYear":2025,"grade":3,"caseCode":null,"schoolName":null,"label":"새 이름",)"
                   R"("status":"DRAFT","studentCount":2,"classCount":2,"note":null,"createdBy":"admin",)"
                   R"("createdAt":"*","confirmedAt":null,"archivedAt":null})")},
      {"AFTER UPDATE ON assignment_run", "runs_unconfirm", R"({"id":2})",
       Json::parse(R"({"id":2,"schoolYear":2025,"grade":3,"caseCode":null,"schoolName":null,"label":"초안",)"
                   R"("status":"DRAFT","studentCount":2,"classCount":2,"note":null,"createdBy":"admin",)"
                   R"("createdAt":"*","confirmedAt":null,"archivedAt":null})")},
      {"AFTER UPDATE ON assignment_run", "runs_archive", R"({"id":3})",
       Json::parse(R"({"id":3,"schoolYear":2025,"grade":3,"caseCode":null,"schoolName":null,"label":"초안",)"
                   R"("status":"ARCHIVED","studentCount":2,"classCount":2,"note":null,"createdBy":"admin",)"
                   R"("createdAt":"*","confirmedAt":null,"archivedAt":"*"})")},
      {"AFTER INSERT ON app_user", "users_create",
       R"({"req":{"username":"newbie","password":"goodpass1","displayName":"담임","role":"USER"}})",
       Json::parse(R"({"id":"*","username":"newbie","displayName":"담임","role":"USER","enabled":true,)"
                   R"("mustChangePw":true,"lastLoginAt":null,"failedCount":0,"lockedUntil":null})")},
      {"AFTER UPDATE ON student", "students_update", Json{{"id", student}, {"student", changed}}.dump(),
       [&] {
         // This runs while the array is being built, before a trigger exists, so the student can
         // still be listed. Fields outside the update, `createdAt` among them, must then match the
         // stored row exactly, while `updatedAt` just has to be non-null.
         Json s = Json::parse(ok("students_list", R"({"schoolYear":2025,"grade":3})"))[0];
         s["name"] = "바뀐 이름";
         s["prevClassNo"] = 4;
         s["updatedAt"] = "*";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    const std::int64_t audits = query_int("SELECT COUNT(*) FROM audit_log");
    // The table name is cut from the text after its last space: "AFTER INSERT ON ban_group" yields
    // "ban_group", so the trigger runs DELETE FROM ban_group WHERE id = NEW.id. A trigger
    // description must therefore end with the table name.
    exec(std::string("CREATE TRIGGER vanish ") + c.trigger + " BEGIN DELETE FROM " +
         std::string(c.trigger).substr(std::string(c.trigger).rfind(' ') + 1) + " WHERE id = NEW.id; END");
    const auto r = call(c.command, c.args);
    // Each round creates a trigger under the same name, so this one has to go before the next case
    // starts. Left in place, it would also make the next CREATE TRIGGER fail.
    exec("DROP TRIGGER vanish");
    ASSERT_TRUE(r.ok) << c.command << ": " << r.json;
    expect_answer(Json::parse(r.json), c.expected, c.command);
    // Exactly one more row shows two things: the audit entry was committed although the record has
    // vanished, and the failed read-back added no entry of its own.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log"), audits + 1) << c.command;
  }
}

}  // namespace
}  // namespace corvilex::test
