/*
 * Checks that the text helpers work on whole characters rather than bytes: trimming and removing
 * white space, counting, cutting, and turning arbitrary bytes into valid UTF-8. Expected values
 * are mostly multi-byte text, where byte-wise handling would give a different result.
 */
#include "corvilex/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace corvilex;

namespace {

TEST(Text, TrimsEveryUnicodeWhiteSpaceCharacterAndNothingElse) {
  // The characters with the White_Space property, as UTF-8.
  const char* const blanks[] = {"\t",           "\n",           "\v",           "\f",           "\r",
                                " ",            "\u0085",       "\u00A0",       "\u1680",       "\u2000",
                                "\u2001",       "\u2002",       "\u2003",       "\u2004",       "\u2005",
                                "\u2006",       "\u2007",       "\u2008",       "\u2009",       "\u200A",
                                "\u2028",       "\u2029",       "\u202F",       "\u205F",       "\u3000"};
  for (const char* blank : blanks) {
    // One blank in front and two behind show that trimming repeats. The plain space in the middle
    // survives trimming but not removal.
    const std::string padded = std::string(blank) + "가 나" + blank + blank;
    EXPECT_EQ(text::trim_white_space(padded), "가 나") << "U+" << std::hex << static_cast<std::uint32_t>(text::code_points(blank).at(0));
    EXPECT_EQ(text::remove_white_space(padded), "가나");
  }
  // Look-alikes without the property stay: zero-width space, byte-order mark, Mongolian vowel separator.
  for (const char* kept : {"\u200B", "\uFEFF", "\u180E"}) {
    // The result must equal the padded input, so even the outermost characters have to stay.
    const std::string padded = std::string(kept) + "a" + kept;
    EXPECT_EQ(text::trim_white_space(padded), padded);
  }
  // Text made up of different blanks only trims to nothing.
  EXPECT_EQ(text::trim_white_space("\u3000 \u00A0"), "");
  EXPECT_EQ(text::trim_white_space(""), "");
}

TEST(Text, CountsAndCutsCharactersNotBytes) {
  EXPECT_EQ(text::char_count("학급편성"), 4u);
  // The emoji takes four bytes in UTF-8, so this text has six bytes but three characters.
  EXPECT_EQ(text::char_count("a\U0001F600b"), 3u);
  // Cutting after two characters keeps five bytes and does not split the emoji.
  EXPECT_EQ(text::first_chars("a\U0001F600b", 2), "a\U0001F600");
  EXPECT_EQ(text::first_chars("학급", 0), "");
}

TEST(Text, MakesBytesValidOneReplacementPerStrayByte) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The replacement character U+FFFD takes three bytes, so a repaired text can be longer than its
  // input: one stray 0xFF becomes three bytes.
  const std::string fffd = "\xEF\xBF\xBD";
  // The entry with a NUL gives its length explicitly, since a plain literal would end at the NUL
  // and hide whether the rest is kept.
  const Case cases[] = {
      {"corvilex-backup-20261218.zip", "corvilex-backup-20261218.zip"},
      {"백업\U0001F600", "백업\U0001F600"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xFF", fffd},
      {"a\xE4\xB8z", "a" + fffd + fffd + "z"},    // a character cut short: each byte replaced
      {"\xC0\xAF", fffd + fffd},                  // overlong "/"
      {"\xED\xA0\x80", fffd + fffd + fffd},       // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"\x80\xE4\xB8\xAD", fffd + "中"},           // a stray continuation byte, then a character
  };
  for (const auto& c : cases) EXPECT_EQ(text::valid_utf8(c.bytes), c.text);
}

}  // namespace
