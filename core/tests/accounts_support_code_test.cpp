/*
 * Tests reading a support public key in the forms it may be pasted in, and checking signed reset
 * codes against such a key. Where keys are needed, an Ed25519Signer made inside the test supplies
 * the public key and signs the codes, so the signatures are real. A code has the form
 * CVR1.date.signature, and its signature covers label, install ID and date. Today's date is passed
 * in as an argument, so no result depends on the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "corvilex/accounts/support_code.hpp"
#include "corvilex/accounts/text.hpp"
#include "support/ed25519_signer.hpp"

using namespace corvilex;
using namespace corvilex::accounts;
using namespace std::chrono;

namespace {

constexpr char kLabel[] = "corvilex-reset";
constexpr char kInstall[] = "K7QH2MZP";
constexpr year_month_day kToday{year{2026}, month{9}, day{25}};

constexpr char kFormat[] = "해제 코드 형식이 아닙니다 (CVR1.날짜.서명)";
constexpr char kTag[] = "해제 코드 형식이 아닙니다 (CVR1 로 시작)";
constexpr char kDate[] = "해제 코드의 날짜 부분이 잘못됐습니다";
constexpr char kUnreadable[] = "해제 코드의 서명 부분을 읽을 수 없습니다 (빠진 글자가 없는지 확인)";
constexpr char kLength[] = "해제 코드 길이가 맞지 않습니다 (전체를 복사했는지 확인)";
constexpr char kMismatch[] = "해제 코드가 이 PC 의 설치 ID 와 맞지 않습니다. 화면의 설치 ID 를 고객센터에 다시 알려 주세요";

// Codes dated too far ahead get this same text, with the date from the code written with dashes.
std::string expired(const char* date) {
  return std::string("해제 코드가 만료됐습니다 (발급 ") + date +
         " · 발급일 포함 4일 안에 써야 합니다). 고객센터에 다시 요청하세요";
}

year_month_day ymd(int y, unsigned m, unsigned d) { return year_month_day{year{y}, month{m}, day{d}}; }

}  // namespace

TEST(SupportKey, DecodesTheAcceptedForms) {
  test_support::Ed25519Signer signer;
  const auto raw = signer.public_bytes();
  const std::string standard = signer.public_key_text();
  // 32 bytes are ten groups of three and two left over: 40 characters, then 4 more including one
  // "=".
  ASSERT_EQ(standard.size(), 44u);

  auto k1 = decode_support_key(standard);
  ASSERT_TRUE(k1) << k1.error().message;
  EXPECT_EQ(k1->bytes(), raw);

  // White space anywhere, and the URL-safe unpadded form.
  auto k2 = decode_support_key(" " + standard.substr(0, 20) + "\n\u3000" + standard.substr(20) + "\t");
  ASSERT_TRUE(k2);
  EXPECT_EQ(k2->bytes(), raw);
  auto k3 = decode_support_key(base64_encode(raw.data(), raw.size(), Base64Alphabet::UrlSafe, Base64Padding::None));
  ASSERT_TRUE(k3);
  EXPECT_EQ(k3->bytes(), raw);

  // The DER SubjectPublicKeyInfo form.
  std::vector<std::uint8_t> der = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};
  // 12 header bytes and 32 key bytes make 44, the same length as bad_der in the next test.
  der.insert(der.end(), raw.begin(), raw.end());
  auto k4 = decode_support_key(base64_encode(der.data(), der.size(), Base64Alphabet::Standard, Base64Padding::Required));
  ASSERT_TRUE(k4);
  EXPECT_EQ(k4->bytes(), raw);
}

TEST(SupportKey, RefusesBadTexts) {
  test_support::Ed25519Signer signer;
  const std::string good = signer.public_key_text();

  // Standard alphabet without its "=" is neither form.
  auto unpadded_standard = decode_support_key("+/" + good.substr(2, 41));
  // The "+/" put in front rules out the URL-safe alphabet whatever the key is, and 43 characters
  // without "=" rule out the standard form.
  ASSERT_FALSE(unpadded_standard);
  EXPECT_EQ(unpadded_standard.error().message, "공개키 base64 디코딩 실패");
  EXPECT_EQ(unpadded_standard.error().kind, ErrorKind::Validation);
  // Only white space is dropped from a key; quotes make it fail, although a reset code may be
  // pasted with them.
  EXPECT_EQ(decode_support_key("\"" + good + "\"").error().message, "공개키 base64 디코딩 실패");

  const std::uint8_t sixteen[16] = {};
  EXPECT_EQ(decode_support_key(base64_encode(sixteen, 16, Base64Alphabet::Standard, Base64Padding::Required))
                .error()
                .message,
            "공개키 길이 오류: 16 바이트");
  // 44 bytes is the right size for the DER form, but the header does not match, so the text is
  // reported as a wrong length.
  std::vector<std::uint8_t> bad_der(44, 0x11);
  EXPECT_EQ(decode_support_key(base64_encode(bad_der.data(), 44, Base64Alphabet::Standard, Base64Padding::Required))
                .error()
                .message,
            "공개키 길이 오류: 44 바이트");

  // y = 2 has no x on the curve; y = p (not reduced) is not a canonical encoding.
  std::array<std::uint8_t, 32> off_curve{};
  // The encoding is little-endian, so y = 2 goes into byte 0; the top bit of byte 31 is the sign
  // of x.
  off_curve[0] = 2;
  auto e1 = SupportKey::from_bytes(off_curve);
  ASSERT_FALSE(e1);
  EXPECT_TRUE(e1.error().message.starts_with("공개키 오류: ")) << e1.error().message;
  std::array<std::uint8_t, 32> y_is_p{};
  // p is 2^255 - 19: lowest byte 0xED, highest 0x7F and 0xFF in between. Reduced, it would be y =
  // 0, which is on the curve, so only the canonical check can refuse it.
  y_is_p.fill(0xFF);
  y_is_p[0] = 0xED;
  y_is_p[31] = 0x7F;
  EXPECT_FALSE(SupportKey::from_bytes(y_is_p));
  EXPECT_FALSE(decode_support_key(base64_encode(off_curve.data(), 32, Base64Alphabet::Standard,
                                                Base64Padding::Required)));
  // y = 1 is the neutral point (x = 0): fine with a clear sign bit, refused with it set.
  std::array<std::uint8_t, 32> neutral{};
  neutral[0] = 1;
  EXPECT_TRUE(SupportKey::from_bytes(neutral));
  neutral[31] = 0x80;
  EXPECT_FALSE(SupportKey::from_bytes(neutral));
  // Generated keys are always points.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(SupportKey::from_bytes(test_support::Ed25519Signer().public_bytes()));
}

TEST(ResetCode, MessageForm) {
  // The install ID is trimmed and upper-cased before it enters the message, so a sloppily typed ID
  // still matches what was signed.
  EXPECT_EQ(reset_code_message(kLabel, " k7qh2mzp\n", ymd(2026, 9, 22)), "corvilex-reset:K7QH2MZP:20260922");
  // 14 for the label, 8 for the ID, 8 for the date and two colons.
  EXPECT_EQ(reset_code_message(kLabel, kInstall, ymd(2026, 9, 22)).size(), 32u);
}

TEST(ResetCode, AcceptsPastedVariants) {
  test_support::Ed25519Signer signer;
  const auto key = signer.support_key();
  const std::string code = signer.code(kLabel, kInstall, ymd(2026, 9, 22));
  std::string lower = code;
  // Only the tag changes case; the Base64 signature is case-sensitive and would no longer verify.
  lower.replace(0, 4, "cvr1");
  const std::string variants[] = {
      code,
      lower,
      "\"" + code + "\"",
      "'" + code.substr(0, 30) + "\n  " + code.substr(30) + "'",
      code + "==",
      " \u3000" + code.substr(0, 10) + "\r\n" + code.substr(10),
  };
  for (const std::string& v : variants) {
    auto r = check_reset_code(v, "k7qh2mzp", kToday, key, kLabel);
    ASSERT_TRUE(r) << v << ": " << r.error().message;
    EXPECT_EQ(r->message, "corvilex-reset:K7QH2MZP:20260922");
    EXPECT_EQ(r->issued, ymd(2026, 9, 22));
  }
}

TEST(ResetCode, EveryCheckWithItsMessage) {
  test_support::Ed25519Signer signer;
  const auto key = signer.support_key();
  const std::string good = signer.code(kLabel, kInstall, ymd(2026, 9, 25));
  // The tag, the 8-digit date and two dots take 14 characters; the 86 after them encode the
  // 64-byte signature.
  const std::string sig = good.substr(14);
  struct Case {
    std::string code;
    std::string message;
  };
  // sig signs the 25th but is reused under other dates, so a date or expiry message shows that
  // those checks come before the signature comparison. A third dot counts as part of the signature
  // text. 84 characters decode to 63 bytes, one short. The last three rows carry genuine
  // signatures over another install ID, label or key and share one message.
  const Case cases[] = {
      {"", kFormat},
      {"CVR1.20260922", kFormat},
      {"XVR1.20260925." + sig, kTag},
      {"CVR12.20260925." + sig, kTag},
      {".20260925." + sig, kTag},
      {"CVR1.20260230." + sig, kDate},
      {"CVR1.2026092." + sig, kDate},
      {"CVR1.2026-9-2." + sig, kDate},
      {"CVR1.20260921." + sig, expired("2026-09-21")},
      {"CVR1.20260927." + sig, expired("2026-09-27")},
      {"CVR1.20260925.abc.def", kUnreadable},
      {"CVR1.20260925." + sig.substr(0, 40) + "+" + sig.substr(41), kUnreadable},
      {"CVR1.20260925." + sig.substr(0, 85) + "B", kUnreadable},  // non-zero unused bits
      {"CVR1.20260925.", kLength},
      {"CVR1.20260925." + sig.substr(0, 84), kLength},
      {"CVR1.20260926." + sig, kMismatch},                         // date not the one signed
      {signer.code(kLabel, "AAAAAAAA", ymd(2026, 9, 25)), kMismatch},
      {signer.code("corvilex-other", kInstall, ymd(2026, 9, 25)), kMismatch},
      {test_support::Ed25519Signer().code(kLabel, kInstall, ymd(2026, 9, 25)), kMismatch},
  };
  for (const Case& c : cases) {
    auto r = check_reset_code(c.code, kInstall, kToday, key, kLabel);
    ASSERT_FALSE(r) << c.code;
    EXPECT_EQ(r.error().kind, ErrorKind::Validation);
    EXPECT_EQ(r.error().message, c.message) << c.code;
  }
}

TEST(ResetCode, ValidityWindowAroundToday) {
  test_support::Ed25519Signer signer;
  const auto key = signer.support_key();
  // The issue day counts as the first of four, so a code from the 22nd is on its last day on the
  // 25th. The 26th is one day ahead and still accepted.
  for (unsigned d = 22; d <= 26; ++d) {
    EXPECT_TRUE(check_reset_code(signer.code(kLabel, kInstall, ymd(2026, 9, d)), kInstall, kToday, key, kLabel)) << d;
  }
  // Across a year boundary.
  const auto new_year = ymd(2027, 1, 1);
  // Counting from 29 December, 1 January is the fourth day; from the 28th it is the fifth.
  EXPECT_TRUE(check_reset_code(signer.code(kLabel, kInstall, ymd(2026, 12, 29)), kInstall, new_year, key, kLabel));
  EXPECT_TRUE(check_reset_code(signer.code(kLabel, kInstall, ymd(2027, 1, 2)), kInstall, new_year, key, kLabel));
  auto old = check_reset_code(signer.code(kLabel, kInstall, ymd(2026, 12, 28)), kInstall, new_year, key, kLabel);
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().message, expired("2026-12-28"));
}
