// The two readers of stored-unparsed JSON: the well-formedness check of the
// documents and the run's student id list.
#include <gtest/gtest.h>

#include <string>

#include "corvilex/banconfig.hpp"
#include "corvilex/runs.hpp"

using namespace corvilex;

// Some refusals go beyond brackets and commas: 1e999 fits the grammar but overflows a double, and
// the byte 0xff is not valid UTF-8 within a string.
TEST(JsonText, AcceptsOneCompleteValueOnly) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"{}", true},         {"[]", true},         {" [1, {\"a\": null}] \n", true},
      {"0", true},          {"-1.5e3", true},     {"\"x\"", true},
      {"true", true},       {"null", true},       {"\"\\ud55c\"", true},
      {"", false},          {" ", false},         {"{", false},
      {"{} x", false},      {"{}{}", false},      {"[1,]", false},
      {"{'a':1}", false},   {"NaN", false},       {"01", false},
      {"\"\\x\"", false},   {"{\"a\":1}//", false}, {"1e999", false},
      {"\"\xff\"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_json_text(c.text), c.ok) << c.text;
}

// A reader that recursed once per level would need 200,000 nested calls here.
TEST(JsonText, DeepNestingIsCheckedWithoutExhaustingTheStack) {
  const std::size_t depth = 200000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_TRUE(is_json_text(deep));
  // Dropping the first character leaves 199,999 opening brackets against 200,000 closing ones, so
  // the mismatch appears only at the very end.
  EXPECT_FALSE(is_json_text(deep.substr(1)));
}

// An empty list and a refusal stay distinct: " [ ] " reads as no ids, while "" gives no value. Ids
// must fit 32 bits, so one step past either limit is refused.
TEST(RunStudentIds, WritesCompactAndReadsStrictly) {
  EXPECT_EQ(run_student_ids_text({}), "[]");
  EXPECT_EQ(run_student_ids_text({3, -1, 3}), "[3,-1,3]");
  EXPECT_EQ(read_run_student_ids("[3,-1,3]"), (RunStudentIds{3, -1, 3}));
  EXPECT_EQ(read_run_student_ids(" [ ] "), RunStudentIds{});
  for (const char* bad : {"", "[", "[1,]", "[1.0]", "[true]", "[null]", "[\"1\"]", "[[1]]", "[{}]", "{}", "7",
                          "[2147483648]", "[-2147483649]", "[1][2]", "[1] x"})
    EXPECT_EQ(read_run_student_ids(bad), std::nullopt) << bad;
}
