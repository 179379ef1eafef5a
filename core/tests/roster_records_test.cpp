// Id lists: the stored text, the strict reader and removal.
#include <gtest/gtest.h>

#include "corvilex/roster.hpp"

using namespace corvilex;

// Order and duplicates survive writing. The smallest id is spelled as a difference because
// 2147483648 does not fit an int before the minus is applied.
TEST(IdList, StoredTextIsCompact) {
  EXPECT_EQ(id_list_json({}), "[]");
  EXPECT_EQ(id_list_json({3, -1, 3}), "[3,-1,3]");
  EXPECT_EQ(id_list_json({-2147483647 - 1, 2147483647}), "[-2147483648,2147483647]");
}

// One bad element refuses the whole text instead of giving a partial list. Whole numbers in
// another notation, such as 2.0 and 1e2, are refused too, while an empty list remains a valid
// result.
TEST(IdList, StrictReader) {
  struct Case {
    const char* text;
    std::optional<IdList> ids;
  };
  const Case cases[] = {
      {"[]", IdList{}},
      {"[ 1 , 2 ]", IdList{1, 2}},
      {" \n[3,-1,3]\t", IdList{3, -1, 3}},
      {"[-2147483648,2147483647]", IdList{-2147483647 - 1, 2147483647}},
      {"[1,2]x", std::nullopt},
      {"[1.5]", std::nullopt},
      {"[2.0]", std::nullopt},
      {"[1e2]", std::nullopt},
      {"[2147483648]", std::nullopt},
      {"[-2147483649]", std::nullopt},
      {"[\"1\"]", std::nullopt},
      {"[null]", std::nullopt},
      {"[[1]]", std::nullopt},
      {"{}", std::nullopt},
      {"5", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"[1,]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_id_list(c.text), c.ids) << c.text;
}

// The remaining ids keep their order, and an absent id leaves the list as it was.
TEST(IdList, RemoveEveryOccurrence) {
  EXPECT_EQ(remove_id({3, 5, 3, 7}, 3), (IdList{5, 7}));
  EXPECT_EQ(remove_id({3, 5, 3, 7}, 9), (IdList{3, 5, 3, 7}));
  EXPECT_EQ(remove_id({4, 4}, 4), IdList{});
  // Whole ids are compared, not digits: 4 matches neither 14 nor 40.
  EXPECT_TRUE(contains_id({14, 40, 4}, 4));
  EXPECT_FALSE(contains_id({14, 40}, 4));
}
