/*
 * Pins down the password and hint rules, Argon2 hashing and verification, and the Base64 and
 * Unicode text helpers. Policy and hint tests compare exact Korean messages, which shows which
 * rule fired when a text breaks several. Hashing is tested by a round trip through hash_password
 * and verify_password, and verification also against fixed hash strings, so an error common to
 * both functions would still show.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvilex/accounts/password.hpp"
#include "corvilex/accounts/text.hpp"

using namespace corvilex;
using namespace corvilex::accounts;

namespace {

constexpr char kTooShort[] = "비밀번호는 6자 이상이어야 합니다";
constexpr char kSpace[] = "비밀번호에 공백은 넣을 수 없습니다";
constexpr char kRepeat[] = "같은 글자만 반복한 비밀번호는 쓸 수 없습니다";
constexpr char kCommon[] = "너무 흔한 비밀번호입니다. 다른 것으로 정해 주세요";

}  // namespace

// The order is length, white space, repetition, then the common list. Six spaces break both the
// second and the third rule and must report white space.
TEST(PasswordPolicy, FirstFailingRuleDecides) {
  struct Case {
    std::string password;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {"", kTooShort},
      {"abcde", kTooShort},
      {"가나다라마", kTooShort},           // 15 bytes, five characters
      {"가나다라마바", nullptr},           // six Hangul syllables pass the length rule
      {"      ", kSpace},                  // white space before repetition
      {"abc def", kSpace},
      {"abc\tdef", kSpace},
      {"abc\u3000def", kSpace},            // ideographic space
      {"abc\u00A0def", kSpace},            // no-break space
      {"abc\u2028def", kSpace},
      {"abc\u0085def", kSpace},
      {"abc\u200Bdef", nullptr},           // zero-width space has no White_Space property
      {"000000", kRepeat},                 // repetition comes before the common list
      {"aaaaaa", kRepeat},
      {"가가가가가가", kRepeat},
      {"123456", kCommon},
      {"1234567890", kCommon},
      {"QWERTY", kCommon},
      {"Password", kCommon},
      {"CORVILEX", kCommon},
      {"654321", kCommon},
      {"password1", nullptr},              // one more character passes
      {"1234567890a", nullptr},
      {"correct-horse", nullptr},
  };
  for (const Case& c : cases) {
    const Status st = check_password_policy(c.password);
    if (c.message == nullptr) {
      // The streamed st.error() is evaluated only when the expectation fails, so an accepted
      // password never reads an absent error.
      EXPECT_TRUE(st) << c.password << ": " << st.error().message;
    } else {
      // ASSERT ends the test here if the password was accepted, so the lines below read error()
      // only when there is one.
      ASSERT_FALSE(st) << c.password;
      EXPECT_EQ(st.error().kind, ErrorKind::Validation);
      EXPECT_EQ(st.error().message, c.message) << c.password;
    }
  }
}

TEST(PasswordPolicy, CommonListUsesFullLowerCasing) {
  // U+212A KELVIN SIGN lower-cases to "k"; full lower-casing must still find
  // a common password written with exotic capitals. "PASSWORD" with a
  // fullwidth letter is another text and passes.
  EXPECT_FALSE(check_password_policy("ABCDEF"));
  // The first letter is U+FF21, whose lower case is the fullwidth U+FF41 and not "a", so the text
  // does not match "abcdef".
  EXPECT_TRUE(check_password_policy("ＡBCDEF"));
  EXPECT_EQ(to_lower_full("\u212A"), "k");
  // Simple case mapping would give a plain "i"; the full mapping keeps the dot as a combining
  // character.
  EXPECT_EQ(to_lower_full("İ"), "i\u0307");  // one character becomes two
}

// The result has two layers: an absent or blank hint succeeds with an empty optional, a usable
// hint succeeds with its trimmed text, and a broken rule is an error.
TEST(PasswordHint, RulesInOrder) {
  constexpr char kLong[] = "힌트는 60자 이내";
  constexpr char kContains[] =
      "힌트에 비밀번호 자체가 들어 있습니다. 힌트는 누구나 볼 수 있으니 떠올릴 실마리만 적어 주세요";
  std::string hangul60;
  // Sixty syllables take 180 bytes in UTF-8, so a limit counted in bytes would refuse this text.
  for (int i = 0; i < 60; ++i) hangul60 += "가";

  auto none = check_password_hint(std::nullopt, "secret1");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  auto blank = check_password_hint(std::string(" \t\u3000 "), "secret1");
  ASSERT_TRUE(blank);
  EXPECT_FALSE(blank->has_value());

  // The text has 63 characters before trimming and exactly 60 after, so trimming must come before
  // the length check.
  auto trimmed = check_password_hint("  " + hangul60 + "\n", "secret1");
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->value(), hangul60);

  auto too_long = check_password_hint(hangul60 + "가", "secret1");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message, kLong);
  EXPECT_EQ(too_long.error().kind, ErrorKind::Validation);

  // Hint and password differ in case, so the containment test has to ignore case.
  auto contains = check_password_hint(std::string("my SECRET1 hint"), "Secret1");
  ASSERT_FALSE(contains);
  EXPECT_EQ(contains.error().message, kContains);

  // Length is checked before containment.
  auto both = check_password_hint(hangul60 + "secret1", "secret1");
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().message, kLong);

  auto fine = check_password_hint(std::string("school + year"), "secret1");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->value(), "school + year");
}

TEST(PasswordHash, PhcStringOfTheFixedParameters) {
  auto a = hash_password("first-pass");
  auto b = hash_password("first-pass");
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_TRUE(b);
  // 31 characters of prefix, 22 for a 16-byte salt, one dollar sign and 43 for a 32-byte hash in
  // unpadded Base64 make 97. The separator therefore sits at index 31 + 22 = 53.
  EXPECT_EQ(a->size(), 97u);
  EXPECT_TRUE(a->starts_with("$argon2id$v=19$m=65536,t=3,p=1$"));
  EXPECT_EQ(a->substr(31, 22).find('$'), std::string::npos);  // 22 salt characters
  EXPECT_EQ((*a)[53], '$');
  EXPECT_NE(*a, *b);  // different salts
  // Both strings verify although they differ, because the salt is read back from the stored text.
  EXPECT_TRUE(verify_password("first-pass", *a));
  EXPECT_TRUE(verify_password("first-pass", *b));
  EXPECT_FALSE(verify_password("first-pasS", *a));
  EXPECT_FALSE(verify_password("", *a));

  // Hashing applies no password policy: an empty password hashes and verifies, and the length rule
  // belongs to check_password_policy.
  auto empty = hash_password("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(verify_password("", *empty));
}

// These hashes use t=2 while hash_password writes t=3, so verification must take the cost from the
// string. Argon2 also feeds the output length into its first hash, which is why a shortened hash
// is not simply a matching prefix.
TEST(PasswordVerify, ReferenceVectorsAndVersionRule) {
  // Vectors of the Argon2 reference implementation (password "password", salt "somesalt").
  const std::string id19 = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc";
  // In Argon2 strings v=16 stands for version 1.0 and v=19 for version 1.3; the two give different
  // outputs for the same input.
  const std::string i16 = "$argon2i$v=16$m=65536,t=2,p=1$c29tZXNhbHQ$9sTbSlTio3Biev89thdrlKKiCaYsjjYVJxGAL3swxpQ";
  EXPECT_TRUE(verify_password("password", id19));
  EXPECT_FALSE(verify_password("Password", id19));
  EXPECT_TRUE(verify_password("password", i16));
  // Without "v=" the version is 19, so a version-16 hash written that way fails
  // and a version-19 hash written that way still verifies.
  EXPECT_FALSE(verify_password("password", "$argon2i$m=65536,t=2,p=1$c29tZXNhbHQ$9sTbSlTio3Biev89thdrlKKiCaYsjjYVJxGAL3swxpQ"));
  EXPECT_TRUE(verify_password("password", "$argon2id$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc"));
  // Parameters may come in any order.
  EXPECT_TRUE(verify_password("password", "$argon2id$v=19$t=2,p=1,m=65536$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc"));
  // Output length is the stored hash's: a shortened hash is checked as a 16-byte output, and fails.
  EXPECT_FALSE(verify_password("password", "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5Q"));
}

TEST(PasswordVerify, MalformedTextsAreFalse) {
  // The unlabelled defects include an unknown variant, version 18, a missing p, a repeated t, a
  // leading zero in m, an absent hash part and a trailing dollar sign. Each gives plain false, the
  // same answer as a wrong password.
  const char* texts[] = {
      "",
      "password",
      "$2b$12$abcdefghijklmnopqrstuuJ5E7CkHUaz1lD1b9d2pG5L5c5u1dKky",                  // bcrypt
      "$scrypt$ln=16,r=8,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc",
      "$argon2x$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc",
      "$argon2id$v=18$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc",
      "$argon2id$v=19$m=65536,t=2$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc",
      "$argon2id$v=19$m=65536,t=2,p=1,t=2$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc",
      "$argon2id$v=19$m=065536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc",
      "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc=",  // padded
      "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMa*6Mm5c8y7cJHAph8ArZWb2GRPPc",  // damaged
      "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPd",  // non-zero tail bits
      "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ",
      "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc$",
      "$argon2id$v=19$m=1,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc",      // library refuses
  };
  for (const char* t : texts) EXPECT_FALSE(verify_password("password", t)) << t;
}

TEST(Base64, StrictCanonicalDecoding) {
  using A = Base64Alphabet;
  using P = Base64Padding;
  EXPECT_EQ(base64_decode("Zm9vYg==", A::Standard, P::Required), (std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}));
  EXPECT_FALSE(base64_decode("Zm9vYg=", A::Standard, P::Required));   // short padding
  EXPECT_FALSE(base64_decode("Zm9vYg", A::Standard, P::Required));    // missing padding
  // "g" has the value 32, whose low four bits are zero; "h" is 33 and sets one of the bits that no
  // output byte uses.
  EXPECT_FALSE(base64_decode("Zm9vYh==", A::Standard, P::Required));  // non-zero unused bits
  EXPECT_FALSE(base64_decode("Zm9v\nYg==", A::Standard, P::Required));
  EXPECT_FALSE(base64_decode("Zm9vYg==", A::Standard, P::None));
  EXPECT_EQ(base64_decode("Zm9vYg", A::UrlSafe, P::None), (std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}));
  // One leftover character carries 6 bits, too few for a byte.
  EXPECT_FALSE(base64_decode("Zm9vY", A::UrlSafe, P::None));  // a lone final character
  // The values 62, 63 and 60 are 111110 111111 111100 in binary, which regroup to 0xFB, 0xFF and
  // two zero bits.
  EXPECT_EQ(base64_decode("-_8", A::UrlSafe, P::None), (std::vector<std::uint8_t>{0xFB, 0xFF}));
  EXPECT_FALSE(base64_decode("+/8", A::UrlSafe, P::None));
  EXPECT_EQ(base64_decode("+/8=", A::Standard, P::Required), (std::vector<std::uint8_t>{0xFB, 0xFF}));
  // Empty text decodes to an empty vector, which is a success and not the failure value.
  EXPECT_EQ(base64_decode("", A::Standard, P::Required), std::vector<std::uint8_t>{});
  const std::uint8_t raw[] = {0xFB, 0xFF, 0x00, 0x10};
  // Three bytes give four characters and the byte left over gives two more; padding would bring
  // the six up to eight.
  EXPECT_EQ(base64_encode(raw, 4, A::UrlSafe, P::None), "-_8AEA");
  EXPECT_EQ(base64_encode(raw, 4, A::Standard, P::Required), "+/8AEA==");
}

TEST(UnicodeText, TrimCountAndCut) {
  EXPECT_EQ(trim_white_space("\u3000 a b\u00A0\n"), "a b");
  EXPECT_EQ(trim_white_space(" \t "), "");
  // Twelve bytes, six characters.
  EXPECT_EQ(char_count("가나다abc"), 6u);
  // A cut after four bytes would split the second syllable.
  EXPECT_EQ(first_chars("가나다abc", 4), "가나다a");
  EXPECT_EQ(first_chars("ab", 80), "ab");
  EXPECT_EQ(remove_white_space(" a\u2029b\u3000c "), "abc");
}
