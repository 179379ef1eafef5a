// The dispatcher and the commands of system status, settings, interface
// entries and the audit log, through raw JSON on a real encrypted database.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "command_test_support.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/time.hpp"

using namespace corvilex;
using corvilex::host::dispatch::Json;

namespace {

// Sends raw JSON to the commands on a migrated database and compares reply texts, stored rows and
// audit rows. The call, ok and ok_json helpers use the command table directly and see its English
// refusals; some tests build their own table or the page's handler instead. A call reads its
// arguments first, then takes the platform lock and checks the session, and then runs the body.
// Each fixture test gets its own database, session and lock, so dropping a table or poisoning the
// lock disturbs no other test.
class Dispatch : public test::CommandFixture {};

// Replies are compared as text, so code has to be written before message; Json keeps that order.
std::string error_json(const char* code, const char* message) {
  return Json{{"code", code}, {"message", message}}.dump();
}

// A refusal is a JSON string, so quotes inside it, as in string "5", have to be escaped before
// comparing.
std::string text_json(const std::string& text) { return Json(text).dump(); }

}  // namespace

// A call that fails on its name or arguments is refused with plain text and never reaches a
// command body.
TEST_F(Dispatch, WireTextsForUnknownNamesAndUnreadableArguments) {
  sign_in(Role::Admin);
  struct Case {
    const char* command;
    const char* args;
    std::string refusal;  // the plain text the call is refused with
  };
  // Command names match exactly: a capital letter, a trailing blank or a missing letter makes them
  // unknown. The reply repeats the name as sent, which is why one text shows two blanks before
  // "not found".
  const Case cases[] = {
      {"Audit_list", R"({"limit":5})", "Command Audit_list not found"},
      {"audit_list ", R"({"limit":5})", "Command audit_list  not found"},
      {"audit_lis", R"({"limit":5})", "Command audit_lis not found"},
      {"audit_list", "{}",
       "invalid args `limit` for command `audit_list`: command audit_list missing required key limit"},
      {"audit_list", R"({"limit":"5"})",
       "invalid args `limit` for command `audit_list`: invalid type: string \"5\", expected i32"},
      {"audit_list", R"({"limit":5.0})",
       "invalid args `limit` for command `audit_list`: invalid type: floating point `5.0`, expected i32"},
      {"audit_list", R"({"limit":2147483648})",
       "invalid args `limit` for command `audit_list`: invalid value: integer `2147483648`, expected i32"},
      {"audit_list", R"({"limit":null})",
       "invalid args `limit` for command `audit_list`: invalid type: null, expected i32"},
      {"audit_list", R"({"limit":1,"limit":2})", "invalid args `limit` for command `audit_list`: duplicate key `limit`"},
      {"kv_list", R"({"prefix":null})",
       "invalid args `prefix` for command `kv_list`: invalid type: null, expected a string"},
      {"settings_update", R"({"patch":{"autoBackupEnabled":1}})",
       "invalid args `patch` for command `settings_update`: field `autoBackupEnabled`: invalid type: integer `1`, "
       "expected a boolean"},
      {"settings_update", R"({"patch":{"defaultGrade":3,"defaultGrade":4}})",
       "invalid args `patch` for command `settings_update`: duplicate field `defaultGrade`"},
      {"settings_update", R"({"patch":[null,null]})",
       "invalid args `patch` for command `settings_update`: invalid length 2, expected struct SettingsPatch with 7 "
       "elements"},
      {"kv_set", R"({"entries":[{"key":"ui.a"}]})",
       "invalid args `entries` for command `kv_set`: element 0: missing field `value`"},
      {"kv_set", R"({"entries":{"key":"ui.a","value":"1"}})",
       "invalid args `entries` for command `kv_set`: invalid type: map, expected a sequence"},
      {"audit_list", "[1]", "invalid args for command `audit_list`: invalid type: sequence, expected a map of arguments"},
  };
  const auto audit_rows = query_int("SELECT COUNT(*) FROM audit_log");
  for (const Case& c : cases) {
    const auto r = call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command << " " << c.args;
    EXPECT_EQ(r.json, text_json(c.refusal)) << c.command << " " << c.args;
  }
  // Nothing ran: no row stored, no audit written.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log"), audit_rows);
  // Some of the refused kv_set calls name the key ui.a, so a partly executed call would show up
  // here.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_setting WHERE key LIKE 'ui.%'"), 0);
  // Keys no argument reads are ignored.
  EXPECT_EQ(ok("audit_list", R"({"limit":1,"unknown":[1,2]})"), "[]");
  // No arguments at all is an empty object.
  EXPECT_TRUE(call("settings_get", "").ok);
}

// The refusals as they reach the page through the shell's handler: Korean,
// naming the argument, without the English frame.
TEST_F(Dispatch, PageWordsForArgumentRefusals) {
  sign_in(Role::Admin);
  // Built over the fixture's own slot, so it shares the session and database with call.
  const auto page = host::dispatch::make_command_handler(slot_);
  struct Case {
    const char* command;
    const char* args;
    const char* page;
  };
  // The page counts list positions from one, where the table's English text counts from zero:
  // "element 0" becomes the first value of the list. Field names stay as they are, and the
  // received value is repeated in the message.
  const Case cases[] = {
      {"audit_list", "{}", "인자 'limit' 값을 읽을 수 없습니다: 꼭 필요한 값이 없습니다"},
      {"audit_list", R"({"limit":"5"})", "인자 'limit' 값을 읽을 수 없습니다: 정수 형식이어야 합니다 (받은 값: 문자열 \"5\")"},
      {"audit_list", R"({"limit":5.0})", "인자 'limit' 값을 읽을 수 없습니다: 정수 형식이어야 합니다 (받은 값: 소수 5.0)"},
      {"audit_list", R"({"limit":2147483648})",
       "인자 'limit' 값을 읽을 수 없습니다: 허용 범위를 벗어난 값입니다 (받은 값: 정수 2147483648)"},
      {"audit_list", R"({"limit":null})", "인자 'limit' 값을 읽을 수 없습니다: 정수 형식이어야 합니다 (받은 값: 빈 값(null))"},
      {"audit_list", R"({"limit":1,"limit":2})", "인자 'limit' 값을 읽을 수 없습니다: 같은 이름(limit)이 두 번 들어 있습니다"},
      {"kv_list", R"({"prefix":null})", "인자 'prefix' 값을 읽을 수 없습니다: 문자열 형식이어야 합니다 (받은 값: 빈 값(null))"},
      {"settings_update", R"({"patch":{"autoBackupEnabled":1}})",
       "인자 'patch' 값을 읽을 수 없습니다: 항목 autoBackupEnabled: 참/거짓 값 형식이어야 합니다 (받은 값: 정수 1)"},
      {"settings_update", R"({"patch":{"defaultGrade":3,"defaultGrade":4}})",
       "인자 'patch' 값을 읽을 수 없습니다: 같은 이름(defaultGrade)이 두 번 들어 있습니다"},
      {"settings_update", R"({"patch":[null,null]})", "인자 'patch' 값을 읽을 수 없습니다: 값이 2개입니다 (7개여야 합니다)"},
      {"kv_set", R"({"entries":[{"key":"ui.a"}]})", "인자 'entries' 값을 읽을 수 없습니다: 목록의 1번째 값: 항목 value 값이 없습니다"},
      {"kv_set", R"({"entries":{"key":"ui.a","value":"1"}})",
       "인자 'entries' 값을 읽을 수 없습니다: 목록 형식이어야 합니다 (받은 값: 객체)"},
      {"students_replace", R"({"schoolYear":2027,"grade":1,"rows":[{"name":"가","gender":"M"}]})",
       "인자 'rows' 값을 읽을 수 없습니다: 목록의 1번째 값: 항목 twinIds 값이 없습니다"},
      {"audit_list", "[1]", "명령 인자를 읽을 수 없습니다: 인자 객체 형식이어야 합니다 (받은 값: 목록)"},
      {"audit_list", "{\"limit\":", "명령 인자를 읽을 수 없습니다: JSON 텍스트로 읽을 수 없습니다"},
      {"audit_list", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
       "명령 인자를 읽을 수 없습니다: 인자가 너무 깊게 중첩되어 있습니다 (최대 32단계)"},
      {"open_folder", R"({"path":7})", "인자 'path' 값을 읽을 수 없습니다: 문자열 형식이어야 합니다 (받은 값: 정수 7)"},
  };
  for (const Case& c : cases) {
    const auto r = page(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command << " " << c.args;
    EXPECT_EQ(r.json, text_json(c.page)) << c.command << " " << c.args;
  }
  // Other refusals and answers pass unchanged.
  EXPECT_EQ(page("Audit_list", "{}").json, text_json("Command Audit_list not found"));
  // Both routes must give the same text for a successful call, since only argument refusals are
  // reworded.
  EXPECT_EQ(page("audit_list", R"({"limit":1})").json, call("audit_list", R"({"limit":1})").json);
}

// Each text breaks one bound on arguments: keys per object, nesting depth, total bytes or number
// of values. The bounds are checked before the arguments are handed to the command, so the refusal
// names no argument.
TEST_F(Dispatch, HostileArgumentTextsAreRefusedQuicklyAndStoreNothing) {
  sign_in(Role::Admin);
  // The large object sits under a key that kv_set does not read, next to a valid empty entries
  // list. For n = 2 the text is {"entries":[],"x":{"k0":0,"k1":0}}.
  const auto many_keys = [](std::size_t n) {
    std::string text = R"({"entries":[],"x":{)";
    for (std::size_t i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return text + "}}";
  };
  // Opens and closes the given number of arrays: depth 2 gives {"entries":[[]]}.
  const auto deep = [](std::size_t depth) {
    return R"({"entries":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // The value alone is 40 × 1,048,576 = 41,943,040 bytes, above the bound of 33,554,432, although
  // the structure is tiny.
  std::string huge_text = R"({"entries":[{"key":"ui.a","value":")" + std::string(40u << 20, 'a') + "\"}]}";
  std::string many_values = R"({"entries":[)";
  for (int i = 0; i < 600'000; ++i) many_values += i ? ",0" : "0";
  many_values += "]}";
  struct Case {
    const char* what;
    std::string args;
    std::string refusal;
  };
  const Case cases[] = {
      {"200,000 keys in one object", many_keys(200'000),
       "invalid args for command `kv_set`: 한 객체의 키가 너무 많습니다 (최대 10000개)"},
      {"nesting 100,000 deep", deep(100'000),
       "invalid args for command `kv_set`: 인자가 너무 깊게 중첩되어 있습니다 (최대 32단계)"},
      {"a 40 MB text", huge_text,
       "invalid args for command `kv_set`: 인자가 너무 큽니다: " + std::to_string(huge_text.size()) +
           "바이트 (최대 33554432바이트)"},
      {"600,000 values", many_values, "invalid args for command `kv_set`: 인자의 값이 너무 많습니다 (최대 500000개)"},
  };
  const auto audit_rows = query_int("SELECT COUNT(*) FROM audit_log");
  for (const Case& c : cases) {
    // A steady clock is used because a change of the system time must not affect the measured
    // span.
    const auto start = std::chrono::steady_clock::now();
    const auto r = call("kv_set", c.args);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.json, text_json(c.refusal)) << c.what;
    // Linear work: well under a second even on a loaded machine (the ordered
    // parser took seconds for 100,000 keys and never finished 10 MB).
    EXPECT_LT(took, std::chrono::seconds(5)) << c.what;
  }
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log"), audit_rows);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_setting WHERE key LIKE 'ui.%'"), 0);

  // Just inside every bound the call runs: 10,000 keys in an ignored argument,
  // 32 levels, a 1 MB value.
  EXPECT_TRUE(call("kv_set", many_keys(10'000)).ok);
  EXPECT_TRUE(call("kv_set", R"({"entries":[{"key":"ui.b","value":")" + std::string(1u << 20, 'b') +
                                 R"("}],"deep":)" + std::string(30, '[') + std::string(30, ']') + "}")
                  .ok);
  // 1 << 20 is 1,048,576. SQLite's length counts characters in a text, which equals bytes here
  // because the value is plain ASCII.
  EXPECT_EQ(query_int("SELECT length(value) FROM app_setting WHERE key = 'ui.b'"), 1 << 20);
}

TEST_F(Dispatch, ArgumentsAreReadInOrderAndOnlyTheFirstFailureIsReported) {
  // A command of the usual frame reading two ints, as the roster commands do.
  using namespace host::dispatch;
  // A table of its own, so the sample command is not added to the shared one.
  CommandTable table;
  // Counts executed bodies, which shows whether a refusal came before or after the body.
  int bodies_run = 0;
  // Works in two stages: the outer function reads the arguments without access to the platform and
  // returns either a refusal or a closure. That closure is the part that later runs with the
  // platform.
  table.add("grade_count", Guard::SignedIn, [&](const Call& call) -> Arg<Body> {
    auto year = call.arg_i32("schoolYear");
    if (!year) return std::unexpected(year.error());
    auto grade = call.arg_i32("grade");
    if (!grade) return std::unexpected(grade.error());
    // The two numbers are copied into the closure because year and grade are gone by the time it
    // runs. The counter is a local of the test and outlives the call, so a reference is enough.
    return Body([&, y = *year, g = *grade](Platform&) -> Result<Json> {
      ++bodies_run;
      // Gives each argument its own place, so swapped values would be noticed: 2027 and 3 give
      // 20273, -1 and 3 give -7.
      return Json(y * 10 + g);
    });
  });
  sign_in(Role::User);
  struct Case {
    const char* args;
    const char* answer;
  };
  // The first case has an unreadable schoolYear and no grade at all, and only the year is
  // reported. The order of the keys in the text does not matter, as the fourth case shows.
  const Case cases[] = {
      {R"({"schoolYear":"2027"})",
       R"("invalid args `schoolYear` for command `grade_count`: invalid type: string \"2027\", expected i32")"},
      {R"({"schoolYear":2027.0,"grade":2})",
       R"("invalid args `schoolYear` for command `grade_count`: invalid type: floating point `2027.0`, expected i32")"},
      {R"({"schoolYear":2027})",
       R"("invalid args `grade` for command `grade_count`: command grade_count missing required key grade")"},
      {R"({"grade":3,"schoolYear":-1})", "-7"},
      {R"({"schoolYear":2027,"grade":3,"extra":"x"})", "20273"},
  };
  for (const Case& c : cases) EXPECT_EQ(table.invoke(*slot_, "grade_count", c.args).json, c.answer) << c.args;
  // Only the last two cases have readable arguments, so the body ran exactly twice.
  EXPECT_EQ(bodies_run, 2);
  // The guard runs before the body, after the arguments.
  sign_out();
  EXPECT_EQ(table.invoke(*slot_, "grade_count", R"({"schoolYear":1,"grade":1})").json,
            error_json("Unauthorized", "로그인이 필요합니다"));
  // Still signed out, but the missing argument is reported instead of the missing session, which
  // shows that arguments are read before the guard.
  EXPECT_EQ(table.invoke(*slot_, "grade_count", R"({"grade":1})").json,
            R"("invalid args `schoolYear` for command `grade_count`: command grade_count missing required key schoolYear")");
  EXPECT_EQ(bodies_run, 2);
}

// Another thread holds the platform lock during the whole call, so the call can return only if it
// refuses the argument without taking the lock. A regression shows up as a test that hangs, not as
// a failed comparison.
TEST_F(Dispatch, ArgumentErrorsDoNotWaitForThePlatformLock) {
  std::atomic<bool> locked{false}, release{false};
  std::thread holder([&] {
    auto guard = state_->lock_platform();
    // Set only once the guard is held, so the main thread cannot make its call too early.
    locked = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto r = call("audit_list", R"({"limit":"x"})");
  // Must come before join, because the holder keeps waiting until it sees the flag.
  release = true;
  holder.join();
  EXPECT_FALSE(r.ok);
}

// Runs every listed command under every kind of session. The arguments are valid throughout, so a
// refusal can come only from the guard.
TEST_F(Dispatch, GuardsByRole) {
  enum Who { Nobody, User, Admin };
  struct Case {
    const char* command;
    const char* args;
    const char* nobody;  // expected error code, or "" for success
    const char* user;
    const char* admin;
  };
  const Case cases[] = {
      {"db_status", "{}", "", "", ""},
      {"settings_get", "{}", "Unauthorized", "", ""},
      {"settings_update", R"({"patch":{}})", "Unauthorized", "Forbidden", ""},
      {"kv_list", R"({"prefix":"ui."})", "Unauthorized", "", ""},
      {"kv_set", R"({"entries":[]})", "Unauthorized", "Forbidden", ""},
      {"audit_list", R"({"limit":10})", "Unauthorized", "Forbidden", ""},
  };
  // The session is switched at the start of each round and stays in place for all commands of that
  // round.
  for (Who who : {Nobody, User, Admin}) {
    if (who == Nobody) sign_out();
    if (who == User) sign_in(Role::User);
    if (who == Admin) sign_in(Role::Admin);
    for (const Case& c : cases) {
      // Picks the column of the table that belongs to the current session.
      const std::string expected = who == Nobody ? c.nobody : who == User ? c.user : c.admin;
      const auto r = call(c.command, c.args);
      SCOPED_TRACE(std::string(c.command) + " as " + std::to_string(who));
      if (expected.empty()) {
        EXPECT_TRUE(r.ok) << r.json;
      } else if (expected == "Unauthorized") {
        EXPECT_EQ(r.json, error_json("Unauthorized", "로그인이 필요합니다"));
      } else {
        EXPECT_EQ(r.json, error_json("Forbidden", "관리자 권한이 필요합니다"));
      }
    }
  }
  // A refused write changed nothing and audited nothing.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log WHERE username = 'teacher'"), 0);
}

// Calls the guard functions directly with a session value, without a command or database. A
// missing session is reported as Unauthorized, an insufficient role as Forbidden.
TEST(Guards, EachGuardAgainstEachSession) {
  const Session nobody;
  const Session user = SessionUser{2, "teacher", std::nullopt, Role::User, false};
  const Session admin = SessionUser{1, "admin", std::nullopt, Role::Admin, false};
  using G = Result<SessionUser> (*)(const Session&);
  // In this table require_admin is the one guard that turns an ordinary user away; writing and
  // deleting are open to any signed-in user.
  const struct {
    G guard;
    ErrorKind nobody;
    bool user_passes;
  } cases[] = {
      {&require_login, ErrorKind::Unauthorized, true},
      {&require_admin, ErrorKind::Unauthorized, false},
      {&require_write, ErrorKind::Unauthorized, true},
      {&require_delete, ErrorKind::Unauthorized, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.guard(nobody).error(), (PlatformError{"로그인이 필요합니다", ErrorKind::Unauthorized}));
    EXPECT_EQ(c.guard(user).has_value(), c.user_passes);
    if (!c.user_passes) {
      EXPECT_EQ(c.guard(user).error(), (PlatformError{"관리자 권한이 필요합니다", ErrorKind::Forbidden}));
    }
    // A guard that passes returns the signed-in user.
    EXPECT_EQ(c.guard(admin).value(), *admin);
  }
}

// With nothing stored, every setting is answered from its default, and an ordinary user may read
// them. Comparing the full text also fixes the order of the keys.
TEST_F(Dispatch, SettingsOfANewDatabase) {
  sign_in(Role::User);
  // The default school year is the current calendar year, so the expected text cannot hold a fixed
  // number.
  const std::string year = time::today_text().substr(0, 4);
  EXPECT_EQ(ok("settings_get"),
            R"({"schoolName":"","defaultSchoolYear":)" + year +
                R"(,"defaultGrade":1,"idleLockMinutes":15,"backupPasswordSet":false,"autoBackupEnabled":false,)"
                R"("autoBackupHour":18,"lastAutoBackupAt":null,"passwordHint":"","installId":""})");
}

// Tries each limit from both sides: the last accepted value and the first refused one. The idle
// lock has a gap, since 0 switches it off and anything else must lie between 5 and 60, so 1 and 4
// are refused.
TEST_F(Dispatch, SettingsRangeRules) {
  sign_in(Role::Admin);
  struct Case {
    const char* patch;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {R"({"defaultSchoolYear":2000})", nullptr},    {R"({"defaultSchoolYear":2100})", nullptr},
      {R"({"defaultSchoolYear":1999})", "학년도 범위 오류"}, {R"({"defaultSchoolYear":2101})", "학년도 범위 오류"},
      {R"({"defaultGrade":1})", nullptr},            {R"({"defaultGrade":6})", nullptr},
      {R"({"defaultGrade":0})", "학년은 1~6"},         {R"({"defaultGrade":7})", "학년은 1~6"},
      {R"({"idleLockMinutes":0})", nullptr},         {R"({"idleLockMinutes":5})", nullptr},
      {R"({"idleLockMinutes":60})", nullptr},        {R"({"idleLockMinutes":1})", "유휴 잠금은 0(끔) 또는 5~60분"},
      {R"({"idleLockMinutes":4})", "유휴 잠금은 0(끔) 또는 5~60분"},
      {R"({"idleLockMinutes":61})", "유휴 잠금은 0(끔) 또는 5~60분"},
      {R"({"autoBackupHour":0})", nullptr},          {R"({"autoBackupHour":23})", nullptr},
      {R"({"autoBackupHour":-1})", "시각은 0~23"},     {R"({"autoBackupHour":24})", "시각은 0~23"},
  };
  for (const Case& c : cases) {
    const auto r = call("settings_update", std::string(R"({"patch":)") + c.patch + "}");
    if (c.refusal) {
      EXPECT_EQ(r.json, error_json("Validation", c.refusal)) << c.patch;
    } else {
      EXPECT_TRUE(r.ok) << c.patch << " -> " << r.json;
      const Json sent = Json::parse(c.patch);
      const Json got = Json::parse(r.json);
      // Each patch holds a single key, so begin() finds the setting that was sent, and the reply
      // must show its new value.
      EXPECT_EQ(got[sent.begin().key()], sent.begin().value()) << c.patch;
    }
  }
}

// The whole patch is validated before anything is written. In the first call defaultGrade 3 is
// valid on its own but must not be stored, because idleLockMinutes 3 is refused.
TEST_F(Dispatch, RefusedSettingsPatchStoresNothingAndAuditsNothing) {
  sign_in(Role::Admin);
  const auto before = ok("settings_get");
  const auto audits = query_int("SELECT COUNT(*) FROM audit_log");
  EXPECT_EQ(call("settings_update", R"({"patch":{"defaultGrade":3,"idleLockMinutes":3}})").json,
            error_json("Validation", "유휴 잠금은 0(끔) 또는 5~60분"));
  EXPECT_EQ(call("settings_update", R"({"patch":{"schoolName":"  ","defaultSchoolYear":1999}})").json,
            error_json("Validation", "학년도 범위 오류"));
  EXPECT_EQ(ok("settings_get"), before);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log"), audits);
  // The table is still empty, so settings_get answers defaults without writing them.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_setting"), 0);
}

// Texts are trimmed, and fields missing from the patch keep their stored values. An unknown key is
// ignored.
TEST_F(Dispatch, SettingsUpdateStoresTrimmedValuesAndAuditsOnce) {
  sign_in(Role::Admin);
  const Json s = ok_json("settings_update",
                         R"({"patch":{"schoolName":"\u3000 한빛초등학교 \t","defaultGrade":3,"autoBackupEnabled":true,)"
                         R"("autoBackupHour":7,"passwordHint":" 첫 학교 ","unknownKey":1}})");
  EXPECT_EQ(s["schoolName"], "한빛초등학교");
  EXPECT_EQ(s["defaultGrade"], 3);
  EXPECT_EQ(s["autoBackupEnabled"], true);
  EXPECT_EQ(s["autoBackupHour"], 7);
  EXPECT_EQ(s["passwordHint"], "첫 학교");
  // Booleans are stored as text, and true is written as 1.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_setting WHERE key = 'backup.auto_enabled' AND value = '1'"), 1);
  // The seven-element array form is the same record.
  const Json a = ok_json("settings_update", R"({"patch":[null,null,5,null,false,null,null]})");
  // In the array form position decides the field: the third value is defaultGrade and the fifth
  // autoBackupEnabled. The null in first place leaves the school name untouched.
  EXPECT_EQ(a["defaultGrade"], 5);
  EXPECT_EQ(a["autoBackupEnabled"], false);
  EXPECT_EQ(a["schoolName"], "한빛초등학교");
  // An empty patch changes nothing but is still audited.
  EXPECT_EQ(ok("settings_update", R"({"patch":{}})"), a.dump());
  // The three successful updates are the object form, the array form and the empty patch, and each
  // wrote one row without target id or detail.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log WHERE action = 'UPDATE' AND target = 'settings' AND "
                      "username = 'admin' AND target_id IS NULL AND detail IS NULL"),
            3);
}

// The limit of 60 counts characters, not bytes: the syllable used here takes three bytes in UTF-8,
// so the accepted hint is 180 bytes long.
TEST_F(Dispatch, PasswordHintLengthCountsCharacters) {
  sign_in(Role::Admin);
  std::string sixty, sixty_one;
  for (int i = 0; i < 60; ++i) sixty += "가";
  sixty_one = sixty + "가";
  EXPECT_EQ(ok_json("settings_update", Json{{"patch", {{"passwordHint", sixty}}}}.dump())["passwordHint"], sixty);
  EXPECT_EQ(call("settings_update", Json{{"patch", {{"passwordHint", sixty_one}}}}.dump()).json,
            error_json("Validation", "힌트는 60자 이내"));
  // Blanks around do not count.
  EXPECT_TRUE(call("settings_update", Json{{"patch", {{"passwordHint", "  " + sixty + "  "}}}}.dump()).ok);
  // A blank hint deletes the stored one.
  EXPECT_EQ(ok_json("settings_update", R"({"patch":{"passwordHint":"   "}})")["passwordHint"], "");
  // The row is removed, not kept with an empty value.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_setting WHERE key = 'security.password_hint'"), 0);
}

// Stored texts that cannot be read as the expected type fall back to the default instead of
// failing the call.
TEST_F(Dispatch, StoredSettingTextsAreReadLeniently) {
  sign_in(Role::User);
  struct Case {
    const char* key;
    const char* stored;
    const char* field;
    Json expected;
  };
  // A grade that is no number, starts with a blank or exceeds 32 bits gives the default 1, while a
  // leading zero or plus sign is accepted. Reading applies no range rule: "09" is answered as 9
  // although an update would refuse it. Only "1" and lower-case "true" count as true.
  const Case cases[] = {
      {"default.grade", "abc", "defaultGrade", 1},
      {"default.grade", "09", "defaultGrade", 9},
      {"default.grade", " 9", "defaultGrade", 1},
      {"default.grade", "+4", "defaultGrade", 4},
      {"default.grade", "2147483648", "defaultGrade", 1},
      {"security.idle_lock_minutes", "-2147483648", "idleLockMinutes", -2147483647 - 1},
      {"backup.auto_enabled", "true", "autoBackupEnabled", true},
      {"backup.auto_enabled", "1", "autoBackupEnabled", true},
      {"backup.auto_enabled", "TRUE", "autoBackupEnabled", false},
      {"backup.auto_enabled", "yes", "autoBackupEnabled", false},
      {"backup.password", "", "backupPasswordSet", false},
      {"backup.password", "secret-pass", "backupPasswordSet", true},
      {"backup.last_auto_at", "2026-03-02 08:05:09", "lastAutoBackupAt", "2026-03-02 08:05:09"},
      {"security.install_id", "AB12CD34", "installId", "AB12CD34"},
  };
  for (const Case& c : cases) {
    // Writes the row directly, because settings_update would refuse or reshape several of these
    // values. REPLACE is needed since the same key appears in more than one case.
    exec(std::string("INSERT OR REPLACE INTO app_setting (key, value, updated_at) VALUES ('") + c.key + "', '" +
         c.stored + "', '2026-01-01 00:00:00')");
    EXPECT_EQ(ok_json("settings_get")[c.field], c.expected) << c.key << "=" << c.stored;
  }
  // The backup password itself never leaves the host.
  EXPECT_EQ(ok("settings_get").find("secret-pass"), std::string::npos);
}

// The prefix is compared byte by byte. In an SQL LIKE pattern an underscore stands for any
// character, a percent sign for any run, and ASCII case is ignored, so the keys are chosen to
// expose each of these.
TEST_F(Dispatch, KvPrefixMatchesBytesExactly) {
  sign_in(Role::Admin);
  // An entry may be an object or a two-element array, and one batch may mix both.
  ok("kv_set", R"({"entries":[{"key":"ui.a_b","value":"1"},{"key":"ui.aXb","value":"2"},{"key":"ui.A_b","value":"3"},)"
               R"({"key":"ui.a%c","value":"4"},{"key":"ui.abc","value":"5"},["ui.scoreMode.2026.1","성적"],)"
               R"(["ui.scoreMode.2026.10","순위"]]})");
  // This row lives in the same table but outside the ui. prefix, so no listing may show it.
  exec("INSERT INTO app_setting (key, value, updated_at) VALUES ('school.name', '학교', '2026-01-01 00:00:00')");
  sign_in(Role::User);
  struct Case {
    const char* prefix;
    std::vector<std::string> keys;
  };
  // Results are sorted by byte value, which puts "ui.A_b" before the lower-case keys and orders
  // the characters after "ui.a" as %, X, _, b. A prefix ending in 2026.1 also finds 2026.10,
  // because a prefix knows no word boundary.
  const Case cases[] = {
      {"ui.a_", {"ui.a_b"}},
      {"ui.a_b", {"ui.a_b"}},
      {"ui.A", {"ui.A_b"}},
      {"ui.a%", {"ui.a%c"}},
      {"ui.a", {"ui.a%c", "ui.aXb", "ui.a_b", "ui.abc"}},
      {"ui.scoreMode.2026.1", {"ui.scoreMode.2026.1", "ui.scoreMode.2026.10"}},
      {"ui.scoreMode.2026.1.", {}},
      {"ui.zzz", {}},
      {"ui.", {"ui.A_b", "ui.a%c", "ui.aXb", "ui.a_b", "ui.abc", "ui.scoreMode.2026.1", "ui.scoreMode.2026.10"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Json& e : ok_json("kv_list", Json{{"prefix", c.prefix}}.dump())) got.push_back(e["key"]);
    EXPECT_EQ(got, c.keys) << c.prefix;
  }
  EXPECT_EQ(ok("kv_list", R"({"prefix":"ui.scoreMode.2026.1"})"),
            R"([{"key":"ui.scoreMode.2026.1","value":"성적"},{"key":"ui.scoreMode.2026.10","value":"순위"}])");
  // The prefix itself must start with "ui." including the dot, so other settings cannot be listed
  // through this command.
  for (const char* bad : {"UI.", "ui", "", "school.", "xui."})
    EXPECT_EQ(call("kv_list", Json{{"prefix", bad}}.dump()).json,
              error_json("Validation", "키는 ui. 로 시작해야 합니다"))
        << bad;
}

// One bad key refuses the whole batch, whether valid entries stand before or after it.
TEST_F(Dispatch, KvSetChecksEveryKeyBeforeStoringAny) {
  sign_in(Role::Admin);
  std::string key200 = "ui.";
  while (key200.size() < 200) key200 += "k";
  // This key has only 69 characters, so its refusal shows that the limit of 200 is applied to
  // bytes.
  std::string key201 = "ui.";
  for (int i = 0; i < 66; ++i) key201 += "가";  // 3 + 198 = 201 bytes
  struct Case {
    Json entries;
    bool accepted;
  };
  // Json::array keeps the outer level an array. A plain brace list could be taken for an object
  // when its elements look like pairs of key and value.
  const Case cases[] = {
      {Json::array({{{"key", "ui.a"}, {"value", "1"}}, {{"key", "school.name"}, {"value", "x"}},
                    {{"key", "ui.b"}, {"value", "2"}}}),
       false},
      {Json::array({{{"key", "ui.c"}, {"value", "1"}}, {{"key", key201}, {"value", "x"}}}), false},
      {Json::array({{{"key", "ui"}, {"value", "1"}}}), false},
      {Json::array({{{"key", "UI.x"}, {"value", "1"}}}), false},
      {Json::array({{{"key", "ui."}, {"value", ""}}}), true},
      {Json::array({{{"key", key200}, {"value", "v"}}}), true},
  };
  for (const Case& c : cases) {
    // Counted anew in each round, because accepted cases add rows that the next round must not
    // mistake for its own.
    const auto audits = query_int("SELECT COUNT(*) FROM audit_log");
    const auto rows = query_int("SELECT COUNT(*) FROM app_setting");
    const auto r = call("kv_set", Json{{"entries", c.entries}}.dump());
    if (c.accepted) {
      EXPECT_EQ(r.json, "null") << c.entries.dump();
      EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log"), audits + 1);
    } else {
      EXPECT_EQ(r.json, error_json("Validation", "키는 ui. 로 시작, 200자 이내")) << c.entries.dump();
      EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_setting"), rows);
      EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log"), audits);
    }
  }
  // ui.a stood before the bad key in its batch and ui.b after it, and neither was stored.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_setting WHERE key IN ('ui.a', 'ui.b', 'ui.c', 'school.name')"), 0);
}

// Each successful batch writes one audit row whose detail is the number of entries sent, and an
// empty batch is no exception.
TEST_F(Dispatch, KvSetBatchesAreAuditedWithTheirCount) {
  sign_in(Role::Admin);
  EXPECT_EQ(ok("kv_set", R"({"entries":[]})"), "null");
  // The key ui.x occurs twice and the later value wins. The audit still says 3, since it counts
  // entries and not the two rows that result.
  EXPECT_EQ(ok("kv_set", R"({"entries":[["ui.x","1"],{"key":"ui.x","value":"2","extra":0},["ui.y",""]]})"), "null");
  EXPECT_EQ(ok("kv_list", R"({"prefix":"ui.x"})"), R"([{"key":"ui.x","value":"2"}])");
  const Json rows = ok_json("audit_list", R"({"limit":10})");
  ASSERT_EQ(rows.size(), 2u);
  // The log lists the newest row first, so the second batch comes before the empty one.
  EXPECT_EQ(rows[0]["detail"], "3건");
  EXPECT_EQ(rows[1]["detail"], "0건");
  for (const Json& row : rows) {
    EXPECT_EQ(row["action"], "UPDATE");
    EXPECT_EQ(row["target"], "ui_kv");
    EXPECT_EQ(row["username"], "admin");
    EXPECT_EQ(row["targetId"], nullptr);
  }
}

TEST_F(Dispatch, AuditListShapeOrderAndCap) {
  sign_in(Role::Admin);
  // Also shows that reading the log adds no row to it.
  EXPECT_EQ(ok("audit_list", R"({"limit":200})"), "[]");
  // 5001 rows, one of them without an actor.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
       "INSERT INTO audit_log (occurred_at, user_id, username, action, target, target_id, detail) "
       "SELECT '2026-01-01 00:00:00', 1, 'admin', 'UPDATE', 'settings', NULL, NULL FROM n");
  // An empty session stands for an action without a signed-in user. This row is inserted after the
  // 5000 others and so gets id 5001.
  with_platform([](Platform& p) {
    insert_audit(p.conn, Session{}, "LOGIN_FAIL", "user", std::string("nobody "), std::string("unknown user"));
  });
  const Json newest = ok_json("audit_list", R"({"limit":1})");
  ASSERT_EQ(newest.size(), 1u);
  // Only the first eight characters are compared, enough to show that id is the first key and that
  // the newest row came back.
  EXPECT_EQ(newest[0].dump().substr(0, 8), R"({"id":50)");
  const Json row = newest[0];
  // The lambda collects the keys in the order of the reply, so both the names and their order are
  // compared.
  EXPECT_EQ(std::vector<std::string>({"id", "occurredAt", "username", "action", "target", "targetId", "detail"}),
            [&] {
              std::vector<std::string> keys;
              for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
              return keys;
            }());
  EXPECT_EQ(row["id"], 5001);
  EXPECT_EQ(row["username"], nullptr);
  // The trailing blank must survive, because the target id is stored as given.
  EXPECT_EQ(row["targetId"], "nobody ");
  EXPECT_EQ(row["detail"], "unknown user");
  EXPECT_EQ(time::parse_timestamp(row["occurredAt"].get<std::string>()).has_value(), true);
  // Limits are moved into the range 1 to 5000 instead of being refused: 0 and -7 give one row,
  // 100000 gives 5000.
  const struct {
    const char* limit;
    std::size_t rows;
  } cases[] = {{"0", 1}, {"-7", 1}, {"200", 200}, {"5000", 5000}, {"100000", 5000}, {"2147483647", 5000}};
  for (const auto& c : cases)
    EXPECT_EQ(ok_json("audit_list", std::string(R"({"limit":)") + c.limit + "}").size(), c.rows) << c.limit;
  const Json all = ok_json("audit_list", R"({"limit":5000})");
  EXPECT_EQ(all.front()["id"], 5001);
  // With 5001 rows and a cap of 5000, the oldest row, id 1, is the one left out.
  EXPECT_EQ(all.back()["id"], 2);
}

// The audit row carries the id and name of the session, here 7 and boss. Writing it is secondary
// to the change: if it fails, the command still succeeds.
TEST_F(Dispatch, ChangesAreAuditedAndALostAuditRowFailsNothing) {
  sign_in(Role::Admin, "boss", 7);
  ok("settings_update", R"({"patch":{"defaultGrade":2}})");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log WHERE user_id = 7 AND username = 'boss' AND action = 'UPDATE'"),
            1);
  // With the audit table gone the change still stands and answers success.
  exec("DROP TABLE audit_log");
  EXPECT_EQ(ok("kv_set", R"({"entries":[["ui.kept","yes"]]})"), "null");
  EXPECT_EQ(ok("kv_list", R"({"prefix":"ui.kept"})"), R"([{"key":"ui.kept","value":"yes"}])");
  EXPECT_EQ(ok_json("settings_update", R"({"patch":{"defaultGrade":4}})")["defaultGrade"], 4);
  // Reading the log does need the table and reports a Db error. The comparison stops after the
  // code, so the message that follows stays open.
  EXPECT_EQ(call("audit_list", R"({"limit":5})").json.substr(0, 13), R"({"code":"Db",)");
}

// Purging removes rows older than the retention period and returns how many it removed.
TEST_F(Dispatch, PurgeKeepsThreeYearsOfRows) {
  // Taken once, so all three rows are placed relative to the same moment.
  const auto now = time::local_now();
  const auto at = [&](long long seconds_ago) {
    return time::format_timestamp(now - std::chrono::seconds(seconds_ago));
  };
  // The first two rows lie 120 seconds on either side of the limit. This margin keeps the result
  // stable although some time passes before the purge looks at the clock.
  exec("INSERT INTO audit_log (occurred_at, action, target) VALUES ('" + at(AUDIT_RETENTION_SECONDS + 120) +
       "', 'OLD', 'user'), ('" + at(AUDIT_RETENTION_SECONDS - 120) + "', 'KEPT', 'user'), ('" + at(0) +
       "', 'NEW', 'user')");
  with_platform([](Platform& p) { EXPECT_EQ(purge_audit(p.conn).value(), 1); });
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log WHERE action IN ('KEPT', 'NEW')"), 2);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM audit_log"), 2);
}

// system_info and db_status answer without a session. The user field is null until someone signs
// in.
TEST_F(Dispatch, SystemInfoAndDbStatus) {
  const Json info = ok_json("system_info");
  EXPECT_EQ(info.dump().substr(0, 14), R"({"appVersion":)");
  EXPECT_EQ(info["appVersion"], "2.2.0");
  EXPECT_EQ(info["runtime"], "webkitgtk");
  EXPECT_EQ(info["dataDir"], dir_.path().string());
  EXPECT_EQ(info["db"],
            Json::parse(R"({"open":true,"encrypted":true,"schemaVersion":3,"path":")" +
                        (dir_.path() / "corvilex.db").string() + "\"}"));
  EXPECT_EQ(info["user"], nullptr);
  // Both commands must describe the database in the same way.
  EXPECT_EQ(ok_json("db_status"), info["db"]);
  EXPECT_EQ(ok("db_status").substr(0, 28), R"({"open":true,"encrypted":tru)");
  sign_in(Role::User);
  // The role is spelled in capitals on the wire.
  EXPECT_EQ(ok_json("system_info")["user"],
            Json::parse(R"({"id":2,"username":"teacher","displayName":null,"role":"USER","mustChangePw":false})"));
}

// The slot holds no application state here. Only system_info reports why the start failed; the
// other commands are refused because there is no state to work on.
TEST(DispatchWithoutState, StartupErrorIsAnsweredBySystemInfoAlone) {
  auto slot = std::make_shared<host::dispatch::StateSlot>();
  auto handler = host::dispatch::make_command_handler(slot);
  // Before a specific error is registered, a general message is given.
  EXPECT_EQ(handler("system_info", "{}").json, error_json("Internal", "플랫폼 초기화 실패"));
  slot->register_startup_error("데이터 폴더 결정 실패: HOME 없음");
  const auto info = handler("system_info", "{}");
  EXPECT_FALSE(info.ok);
  EXPECT_EQ(info.json, error_json("Internal", "데이터 폴더 결정 실패: HOME 없음"));
  for (const char* command : {"db_status", "settings_get", "kv_list", "audit_list"}) {
    // One argument object serves all four commands, because each ignores the keys it does not
    // read.
    const auto r = handler(command, R"({"prefix":"ui.","limit":1})");
    EXPECT_FALSE(r.ok) << command;
    EXPECT_EQ(r.json, text_json("state not managed for field `state` on command `" + std::string(command) +
                                "`: the application state is not registered"));
  }
  // The name is looked up before the state, so an unknown command is reported as such even now.
  EXPECT_EQ(handler("nope", "{}").json, text_json("Command nope not found"));
}

// An exception in a body does not escape from invoke but marks the platform lock as poisoned.
// Every later call that needs the lock then gets the same error, as the state may have been left
// half changed.
TEST_F(Dispatch, AFaultInsideACommandPoisonsTheLockForGood) {
  host::dispatch::CommandTable table;
  // A command without arguments can be registered with its body directly, with no reading stage in
  // front.
  table.add("explode", host::dispatch::Guard::None,
            host::dispatch::Body([](Platform&) -> Result<Json> { throw std::runtime_error("boom"); }));
  EXPECT_EQ(table.invoke(*slot_, "explode", "{}").json, error_json("Internal", "platform lock poisoned"));
  // This call goes through the shared table and not the local one, so the poison must sit in the
  // state behind the slot.
  EXPECT_EQ(call("system_info").json, error_json("Internal", "platform lock poisoned"));
  EXPECT_EQ(call("settings_get").json, error_json("Internal", "platform lock poisoned"));
}

// Guards the shared table against two commands registered under one name, and against one of these
// names going missing.
TEST(CommandTable, EveryNameIsRegisteredOnce) {
  const auto& table = host::dispatch::command_table();
  EXPECT_TRUE(table.duplicates().empty());
  for (const char* name : {"system_info", "db_status", "settings_get", "settings_update", "kv_list", "kv_set",
                           "audit_list"})
    EXPECT_TRUE(table.contains(name)) << name;
}

// Encryption is judged from the file at db_path, while the schema version comes from the open
// connection. A file that is empty, too short or missing counts as not encrypted and does not fail
// the call.
TEST_F(Dispatch, DbStatusReadsOnlyTheFileHeaderForEncryption) {
  struct Case {
    const char* name;
    std::string bytes;  // file content; "<none>" for no file
  };
  // The length 16 is passed explicitly because the plain SQLite header ends in a zero byte, where
  // a string built from the literal alone would stop.
  const Case cases[] = {
      {"empty.db", ""},
      {"short.db", "SQLite"},
      {"plain.db", std::string("SQLite format 3\0", 16) + "page data"},
      {"missing.db", "<none>"},
  };
  for (const Case& c : cases) {
    const auto path = dir_.path() / c.name;
    if (c.bytes != "<none>") {
      std::ofstream out(path, std::ios::binary);
      out << c.bytes;
    }
    // Only the path changes. The connection stays on the fixture's database, which is why the
    // schema version is 3 for every file below.
    with_platform([&](Platform& p) { p.db_path = path; });
    const Json status = ok_json("db_status");
    EXPECT_EQ(status["encrypted"], false) << c.name;
    EXPECT_EQ(status["schemaVersion"], 3) << c.name;
    EXPECT_EQ(status["path"], path.string()) << c.name;
  }
}
