// Argument readers and the wire form, without a database.
#include <gtest/gtest.h>

#include <array>

#include "dispatch/args.hpp"
#include "dispatch/wire.hpp"

using namespace corvilex;
using namespace corvilex::host::dispatch;
using corvilex::host::CommandReply;

namespace {

// Checks how argument text becomes typed values and how failures become reply text, with no
// database or session. Arguments::parse takes the text of the whole argument object, and Call
// joins the result to a command name. Its arg methods then read one key and put the key and
// command in front of the reader's reason. Readers return either a value or a reason, so tests
// compare whichever side they expect. After a failed parse, parse_ok records the failure and
// returns an empty object, so callers still hold usable arguments.
Arguments parse_ok(std::string_view text) {
  auto a = Arguments::parse(text);
  EXPECT_TRUE(a) << (a ? "" : a.error());
  return a ? std::move(*a) : *Arguments::parse("{}");
}

}  // namespace

// Whether a number is an integer depends on its spelling, not its value: 2027.0 and 2e3 are whole
// numbers but are refused as floating point. Integers outside 32 bits get a different reason,
// "invalid value" instead of "invalid type".
TEST(ArgReaders, IntegerConversionIsStrict) {
  struct Case {
    const char* json;
    bool ok;
    std::int32_t value;
    const char* reason;
  };
  // Both ends of the i32 range are tried together with their first neighbours outside.
  // 18446744073709551616 is one more than an unsigned 64-bit integer can hold, so the parser
  // delivers it as floating point.
  const Case cases[] = {
      {"2027", true, 2027, ""},
      {"-1", true, -1, ""},
      {"-0", true, 0, ""},
      {"2147483647", true, 2147483647, ""},
      {"-2147483648", true, -2147483647 - 1, ""},
      {"2147483648", false, 0, "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", false, 0, "invalid value: integer `-2147483649`, expected i32"},
      {"2027.0", false, 0, "invalid type: floating point `2027.0`, expected i32"},
      {"2027.5", false, 0, "invalid type: floating point `2027.5`, expected i32"},
      {"2e3", false, 0, "invalid type: floating point `2000.0`, expected i32"},
      {"18446744073709551616", false, 0, "invalid type: floating point"},
      {"\"2027\"", false, 0, "invalid type: string \"2027\", expected i32"},
      {"null", false, 0, "invalid type: null, expected i32"},
      {"true", false, 0, "invalid type: boolean `true`, expected i32"},
      {"[1]", false, 0, "invalid type: sequence, expected i32"},
  };
  for (const Case& c : cases) {
    auto r = read_i32(Json::parse(c.json));
    EXPECT_EQ(r.has_value(), c.ok) << c.json;
    // Both conditions are needed: if the reader wrongly refuses, the mismatch is already recorded
    // above, and reading the value would be invalid.
    if (c.ok && r) {
      EXPECT_EQ(*r, c.value) << c.json;
    }
    if (!c.ok && !r) {
      // Only the start is compared, because the row for the oversized integer leaves out how the
      // resulting floating-point number is printed.
      EXPECT_TRUE(r.error().starts_with(c.reason)) << c.json << " -> " << r.error();
    }
  }
}

// Readers do not convert between types: 1 is no boolean and null is no text unless the optional
// reader is used. The exception is read_f64, which takes the integer 71 as 71.0.
TEST(ArgReaders, BoolTextAndListRefuseLookalikes) {
  EXPECT_EQ(read_bool(Json::parse("true")).value(), true);
  EXPECT_EQ(read_bool(Json::parse("1")).error(), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read_bool(Json::parse("0")).error(), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(read_bool(Json::parse("\"true\"")).error(), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(read_text(Json::parse("\"학생\"")).value(), "학생");
  EXPECT_EQ(read_text(Json::parse("null")).error(), "invalid type: null, expected a string");
  EXPECT_EQ(read_optional_text(Json::parse("null")).value(), std::nullopt);
  EXPECT_EQ(read_id_list(Json::parse("[3, 1, 2]")).value(), (std::vector<std::int32_t>{3, 1, 2}));
  // Positions count from zero, so the second element is reported as element 1.
  EXPECT_EQ(read_id_list(Json::parse("[1, 2.5]")).error(),
            "element 1: invalid type: floating point `2.5`, expected i32");
  EXPECT_EQ(read_id_list(Json::parse("{}")).error(), "invalid type: map, expected a sequence");
  EXPECT_EQ(read_f64(Json::parse("71")).value(), 71.0);
  EXPECT_EQ(read_f64(Json::parse("71.25")).value(), 71.25);
}

namespace {

// A sample record with one required field and one that may be missing or null.
struct Pair {
  std::string key;
  std::optional<std::int32_t> n;
};

// The order matters: when a record arrives as an array, position 0 is read as key and position 1
// as n.
constexpr std::array<std::string_view, 2> kPairFields{"key", "n"};

// Opening checks the overall shape and, for an array, its length. The fields are then read in
// turn, and the first failure is returned without looking at the rest.
Read<Pair> read_pair(const Json& v) {
  auto r = RecordReader::open(v, kPairFields, "struct Pair");
  if (!r) return std::unexpected(r.error());
  auto key = r->text("key");
  if (!key) return std::unexpected(key.error());
  // A missing n and a null n both give an empty optional, but a value of the wrong type is still
  // an error.
  auto n = r->opt_i32("n");
  if (!n) return std::unexpected(n.error());
  return Pair{*key, *n};
}

}  // namespace

// The object form may omit optional fields and carry unknown ones. The array form must have
// exactly one element per field, so ["a"] is refused although {"key":"a"} is accepted.
TEST(ArgReaders, RecordsReadByKeyOrByPosition) {
  struct Case {
    const char* json;
    const char* outcome;  // "key/n" or the reason
  };
  const Case cases[] = {
      {R"({"key":"a","n":3})", "a/3"},
      {R"({"n":null,"key":"a","other":1})", "a/-"},
      {R"({"key":"a"})", "a/-"},
      {R"(["a", 4])", "a/4"},
      {R"(["a", null])", "a/-"},
      {R"(["a"])", "invalid length 1, expected struct Pair with 2 elements"},
      {R"(["a", 1, 2])", "invalid length 3, expected struct Pair with 2 elements"},
      {R"({"n":1})", "missing field `key`"},
      {R"({"key":"a","n":1.5})", "field `n`: invalid type: floating point `1.5`, expected i32"},
      {R"({"key":7})", "field `key`: invalid type: integer `7`, expected a string"},
      {R"("a")", "invalid type: string \"a\", expected struct Pair"},
  };
  for (const Case& c : cases) {
    auto p = read_pair(Json::parse(c.json));
    // Folds success and failure into one text: key "a" with n 3 gives "a/3", and an empty n gives
    // "a/-".
    const std::string got = p ? p->key + "/" + (p->n ? std::to_string(*p->n) : "-") : p.error();
    EXPECT_EQ(got, c.outcome) << c.json;
  }
}

// The reason comes from the reader, while Call adds the key and the command so that the reply can
// be traced to one argument.
TEST(ArgReaders, CallsNameKeyCommandAndReason) {
  const Arguments args = parse_ok(R"({"schoolYear":2027.0,"flag":1,"name":null,"extra":[1]})");
  const Call call("students_list", args);
  EXPECT_EQ(call.arg_i32("schoolYear").error().text,
            "invalid args `schoolYear` for command `students_list`: invalid type: floating point `2027.0`, expected i32");
  // A key that is absent gets its own wording, distinct from a key holding a value of the wrong
  // type.
  EXPECT_EQ(call.arg_i32("grade").error().text,
            "invalid args `grade` for command `students_list`: command students_list missing required key grade");
  EXPECT_EQ(call.arg_bool("flag").error().text,
            "invalid args `flag` for command `students_list`: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(call.arg_text("name").error().text,
            "invalid args `name` for command `students_list`: invalid type: null, expected a string");
  // The same null that arg_text refuses just above is an accepted "no value" here, as is a key
  // that is absent.
  EXPECT_EQ(call.arg_optional_text("name").value(), std::nullopt);
  EXPECT_EQ(call.arg_optional_text("absent").value(), std::nullopt);
  EXPECT_EQ(call.arg_value("extra").value(), Json::parse("[1]"));
  // Any reader function can be passed in. The array [1] fails on its length before the type of its
  // element is looked at.
  EXPECT_EQ(call.arg("extra", &read_pair).error().text,
            "invalid args `extra` for command `students_list`: invalid length 1, expected struct Pair with 2 elements");
}

// The text as a whole still parses, and the duplicate surfaces when the affected argument is read.
// A repeated top-level name is called a duplicate key, a repeated name further inside a duplicate
// field.
TEST(ArgReaders, DuplicateKeysMakeOnlyTheirArgumentUnreadable) {
  const Arguments args =
      parse_ok(R"({"patch":{"defaultGrade":3,"defaultGrade":4},"id":1,"id":2,"ok":{"a":{"b":1},"c":{"b":2}},
                  "rows":[{"x":1},{"x":1,"x":2}]})");
  const Call call("cmd", args);
  EXPECT_EQ(call.arg_value("patch").error().text,
            "invalid args `patch` for command `cmd`: duplicate field `defaultGrade`");
  EXPECT_EQ(call.arg_i32("id").error().text, "invalid args `id` for command `cmd`: duplicate key `id`");
  EXPECT_EQ(call.arg_value("rows").error().text, "invalid args `rows` for command `cmd`: duplicate field `x`");
  // The same key in two different objects is no duplicate.
  EXPECT_TRUE(call.arg_value("ok"));
}

// Empty text counts as an empty object. Any other top-level type is refused, and so is anything
// that follows the first complete value.
TEST(ArgReaders, ArgumentTextMustBeAnObject) {
  EXPECT_TRUE(Arguments::parse(""));
  EXPECT_TRUE(Arguments::parse("  {}  "));
  EXPECT_EQ(Arguments::parse("[1]").error(), "invalid type: sequence, expected a map of arguments");
  EXPECT_EQ(Arguments::parse("null").error(), "invalid type: null, expected a map of arguments");
  EXPECT_FALSE(Arguments::parse("{\"a\":"));
  EXPECT_FALSE(Arguments::parse("{} {}"));
}

// Platform errors travel as an object with code and message, refusals as a bare JSON string. Both
// have ok set to false, so the shape of the JSON tells them apart.
TEST(WireForm, ErrorObjectAndRefusals) {
  const struct {
    ErrorKind kind;
    const char* json;
  } cases[] = {
      {ErrorKind::Io, R"({"code":"Io","message":"m"})"},
      {ErrorKind::Db, R"({"code":"Db","message":"m"})"},
      {ErrorKind::Crypto, R"({"code":"Crypto","message":"m"})"},
      {ErrorKind::NotFound, R"({"code":"NotFound","message":"m"})"},
      {ErrorKind::Validation, R"({"code":"Validation","message":"m"})"},
      {ErrorKind::Unauthorized, R"({"code":"Unauthorized","message":"m"})"},
      {ErrorKind::Forbidden, R"({"code":"Forbidden","message":"m"})"},
      {ErrorKind::Internal, R"({"code":"Internal","message":"m"})"},
  };
  for (const auto& c : cases) {
    const CommandReply r = reply_error(PlatformError{"m", c.kind});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, c.json);
  }
  EXPECT_EQ(reply_error(PlatformError{"학생 없음", ErrorKind::NotFound}).json,
            R"({"code":"NotFound","message":"학생 없음"})");
  const CommandReply refusal = reply_refusal("Command Students_list not found");
  EXPECT_FALSE(refusal.ok);
  EXPECT_EQ(refusal.json, R"("Command Students_list not found")");
  EXPECT_EQ(reply_value(Json(nullptr)).json, "null");
  EXPECT_EQ(reply_value(Json(-5)).json, "-5");
  // The keys keep the order they were written in and are not sorted.
  EXPECT_EQ(reply_value(Json::parse(R"({"b":1,"a":2})")).json, R"({"b":1,"a":2})");
}
