/*
 * Checks that a text over a byte limit is cut between characters and that its pieces join to the
 * same text. A caller asks needs_pieces, hands the text to keep, which answers a header with the
 * piece count and an id, and then calls next with that id until the count is reached. The second
 * test covers how many answers are held at once.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/reply_pieces.hpp"

using namespace corvilex::host;

namespace {

// Joins every piece of answer `id` as the page does.
std::string fetch_all(ReplyPieces& pieces, std::uint64_t id, std::size_t count, std::size_t max_bytes) {
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) {
    auto piece = pieces.next(id);
    EXPECT_TRUE(piece.has_value()) << "piece " << i;
    // A missing piece ends the loop, since an empty optional must not be read.
    if (!piece) break;
    EXPECT_LE(piece->size(), max_bytes);
    EXPECT_FALSE(piece->empty());
    // Each piece begins a character: never with a continuation byte.
    EXPECT_NE(static_cast<unsigned char>(piece->front()) & 0xC0, 0x80) << "piece " << i;
    joined += *piece;
  }
  return joined;
}

TEST(ReplyPieces, CutsOnCharacterBoundariesAndJoinsToTheWholeText) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t max_bytes;
    // 0 means the number of pieces is not checked.
    std::size_t pieces;
  };
  const std::string korean = "[\"김하늘\",\"😀\\\"\\\\\\u0001\"]";  // 3- and 4-byte characters among escapes
  // 41 bytes at 10 per piece need a fifth piece for the last byte. An emoji takes 4 bytes, so a
  // limit of 6 fits one, not two.
  const Case cases[] = {
      {"ascii, exact multiple", std::string(40, 'a'), 10, 4},
      {"ascii, remainder", std::string(41, 'a'), 10, 5},
      {"korean and emoji", korean, 5, 0},
      {"emoji at each cut", std::string("😀😀😀😀"), 6, 4},
  };
  for (const Case& c : cases) {
    // A new object for each case, so the id starts at 1 again.
    ReplyPieces pieces(c.max_bytes);
    ASSERT_TRUE(pieces.needs_pieces(c.text)) << c.what;
    const auto ends = piece_ends(c.text, c.max_bytes);
    if (c.pieces != 0) {
      EXPECT_EQ(ends.size(), c.pieces) << c.what;
    }
    const std::string header = pieces.keep(c.text);
    EXPECT_EQ(header, "{\"pieces\":" + std::to_string(ends.size()) + ",\"id\":1}") << c.what;
    EXPECT_EQ(fetch_all(pieces, 1, ends.size(), c.max_bytes), c.text) << c.what;
    // After its last piece the answer is forgotten.
    EXPECT_FALSE(pieces.next(1).has_value()) << c.what;
  }
}

TEST(ReplyPieces, ShortAnswersCrossWholeAndOnlyTheNewestAreKept) {
  // Pieces of at most 8 bytes, and two answers kept.
  ReplyPieces pieces(8, 2);
  // Exactly 8 bytes, so the limit itself still crosses whole.
  EXPECT_FALSE(pieces.needs_pieces("{\"ok\":1}"));
  // 20 bytes are cut into 8, 8 and 4.
  EXPECT_EQ(pieces.keep(std::string(20, 'a')), "{\"pieces\":3,\"id\":1}");
  EXPECT_EQ(pieces.keep(std::string(20, 'b')), "{\"pieces\":3,\"id\":2}");
  EXPECT_EQ(pieces.keep(std::string(20, 'c')), "{\"pieces\":3,\"id\":3}");
  EXPECT_FALSE(pieces.next(1).has_value());  // the oldest was dropped
  // Answers may be read in any order; reading the third does not disturb the second.
  EXPECT_EQ(pieces.next(3), std::string(8, 'c'));
  EXPECT_EQ(pieces.next(2), std::string(8, 'b'));
  EXPECT_FALSE(pieces.next(99).has_value());
  // Answer 2 still has two pieces to give; clearing drops it midway.
  pieces.clear();
  EXPECT_FALSE(pieces.next(2).has_value());
}

}  // namespace
