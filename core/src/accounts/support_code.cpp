/*
 * Checks support reset codes of the form tag.date.signature against an Ed25519 public key.
 * decode_support_key turns key text into raw bytes, and SupportKey::from_bytes accepts them only
 * if they encode a curve point. check_reset_code then cleans the typed code, splits it, tests its
 * date, rebuilds the signed message from label, install ID and date, and has the key verify the
 * signature over it. The code does not carry the message, so signer and checker must build it
 * identically, byte for byte.
 */
#include "corvilex/accounts/support_code.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "corvilex/accounts/text.hpp"

namespace corvilex::accounts {

namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using BnCtxPtr = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

// BN_new can return null, so callers have to test the pointer before using it.
BnPtr bn() { return BnPtr(BN_new(), &BN_free); }

// Decoding of a compressed Edwards25519 point as RFC 8032 section 5.1.3 gives
// it: y < p, and x^2 = (y^2 - 1) / (d y^2 + 1) has a root (x = 0 only with a
// clear sign bit). Returns an error text or nothing. OpenSSL accepts any 32
// bytes as a raw Ed25519 public key and only fails later in verification, so
// the point is checked here with its big-number arithmetic.
std::optional<std::string> ed25519_point_error(const std::array<std::uint8_t, 32>& key) {
  BnCtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  BnPtr p = bn(), d = bn(), y = bn(), y2 = bn(), u = bn(), v = bn(), x = bn(), e = bn(), t = bn(), one = bn();
  if (!ctx || !p || !d || !y || !y2 || !u || !v || !x || !e || !t || !one) return "out of memory";

  // p = 2^255 - 19
  BN_set_bit(p.get(), 255);
  BN_sub_word(p.get(), 19);
  // d = -121665 / 121666 mod p
  BnPtr num = bn(), den = bn();
  BN_set_word(num.get(), 121665);
  // p - 121665 stands for -121665, which keeps the number in the range 0 to p - 1.
  BN_sub(num.get(), p.get(), num.get());
  BN_set_word(den.get(), 121666);
  if (!BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get())) return "arithmetic failure";
  BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get());
  BN_one(one.get());

  // The encoding is little-endian; the top bit is the sign of x.
  std::array<std::uint8_t, 32> y_bytes = key;
  const bool x_sign = (y_bytes[31] & 0x80) != 0;
  y_bytes[31] &= 0x7F;
  if (!BN_lebin2bn(y_bytes.data(), 32, y.get())) return "arithmetic failure";
  // Only 255 bits are left, so p to 2^255 - 1 would be second spellings of 0 to 18; this refuses
  // them.
  if (BN_cmp(y.get(), p.get()) >= 0) return "invalid Ed25519 point encoding (y not below p)";

  BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get());
  BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get());      // u = y^2 - 1
  BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get());
  BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());       // v = d y^2 + 1

  // x = u v^3 (u v^7)^((p - 5) / 8)
  BnPtr v3 = bn(), v7 = bn(), uv7 = bn();
  // t holds v^2 here and v^6 two steps later; multiplying each by v gives v^3 and v^7.
  BN_mod_sqr(t.get(), v.get(), p.get(), ctx.get());
  BN_mod_mul(v3.get(), t.get(), v.get(), p.get(), ctx.get());
  BN_mod_sqr(t.get(), v3.get(), p.get(), ctx.get());
  BN_mod_mul(v7.get(), t.get(), v.get(), p.get(), ctx.get());
  BN_mod_mul(uv7.get(), u.get(), v7.get(), p.get(), ctx.get());
  // The shift by 3 divides by 8 without a remainder, because p leaves 5 when divided by 8.
  BN_copy(e.get(), p.get());
  BN_sub_word(e.get(), 5);
  BN_rshift(e.get(), e.get(), 3);
  BN_mod_exp(t.get(), uv7.get(), e.get(), p.get(), ctx.get());
  BN_mod_mul(x.get(), u.get(), v3.get(), p.get(), ctx.get());
  BN_mod_mul(x.get(), x.get(), t.get(), p.get(), ctx.get());

  // v x^2 must be u or -u; for -u, x is multiplied by 2^((p - 1) / 4).
  BnPtr vx2 = bn(), neg_u = bn();
  BN_mod_sqr(t.get(), x.get(), p.get(), ctx.get());
  BN_mod_mul(vx2.get(), v.get(), t.get(), p.get(), ctx.get());
  BN_mod_sub(neg_u.get(), p.get(), u.get(), p.get(), ctx.get());
  if (BN_cmp(vx2.get(), u.get()) != 0) {
    if (BN_cmp(vx2.get(), neg_u.get()) != 0) return "invalid Ed25519 point (not on the curve)";
    BnPtr two = bn(), sqrt_m1 = bn();
    BN_set_word(two.get(), 2);
    BN_copy(e.get(), p.get());
    BN_sub_word(e.get(), 1);
    BN_rshift(e.get(), e.get(), 2);
    BN_mod_exp(sqrt_m1.get(), two.get(), e.get(), p.get(), ctx.get());
    // The factor is a square root of -1, so squaring the new x flips the sign and turns v x^2 = -u
    // into u.
    BN_mod_mul(x.get(), x.get(), sqrt_m1.get(), p.get(), ctx.get());
  }
  // Zero has no negative counterpart, so its sign bit must be clear. With y = 1, u is 0 and so is
  // x, and setting the top bit on that encoding is refused.
  if (BN_is_zero(x.get()) && x_sign) return "invalid Ed25519 point encoding (x = 0 with sign bit set)";
  return std::nullopt;
}

// A key that decodes to 44 bytes must begin with these 12; the remaining 32 are the raw key.
constexpr std::uint8_t kEd25519SpkiPrefix[12] = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03,
                                                 0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};

bool is_quote(char32_t c) { return c == U'"' || c == U'\''; }

// Folds only A to Z; other bytes, including those of multi-byte characters, must be equal as they
// stand.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::optional<std::chrono::year_month_day> parse_compact_date(std::string_view s) {
  if (s.size() != 8 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  auto num = [&](std::size_t at, std::size_t len) {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const std::chrono::year_month_day date{std::chrono::year{num(0, 4)},
                                         std::chrono::month{static_cast<unsigned>(num(4, 2))},
                                         std::chrono::day{static_cast<unsigned>(num(6, 2))}};
  // Catches digits that form no real date: "20240229" passes, "20230229" does not.
  if (!date.ok()) return std::nullopt;
  return date;
}

}  // namespace

// decode_support_key ends here as well, so both ways of making a key go through the point check.
Result<SupportKey> SupportKey::from_bytes(const std::array<std::uint8_t, 32>& bytes) {
  if (auto err = ed25519_point_error(bytes)) return fail(ErrorKind::Validation, "공개키 오류: " + *err);
  return SupportKey(bytes);
}

// Returns false for a wrong signature, a signature of another size and an OpenSSL failure alike.
bool SupportKey::verify(std::string_view message, const std::uint8_t* signature, std::size_t signature_size) const {
  if (signature_size != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_.data(), bytes_.size()), &EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest argument stays null, because Ed25519 does its own hashing and OpenSSL takes no
  // separate digest for it.
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(md.get(), signature, signature_size, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

Result<SupportKey> decode_support_key(std::string_view key_text) {
  const std::string compact = remove_white_space(key_text);
  auto decoded = base64_decode(compact, Base64Alphabet::Standard, Base64Padding::Required);
  // The second try covers URL-safe text without padding. Unpadded text with '+' or '/' fails both
  // tries.
  if (!decoded) decoded = base64_decode(compact, Base64Alphabet::UrlSafe, Base64Padding::None);
  if (!decoded) return fail(ErrorKind::Validation, "공개키 base64 디코딩 실패");
  std::array<std::uint8_t, 32> raw{};
  if (decoded->size() == 32) {
    std::copy(decoded->begin(), decoded->end(), raw.begin());
  } else if (decoded->size() == 44 && std::memcmp(decoded->data(), kEd25519SpkiPrefix, 12) == 0) {
    std::copy(decoded->begin() + 12, decoded->end(), raw.begin());
  } else {
    return fail(ErrorKind::Validation, "공개키 길이 오류: " + std::to_string(decoded->size()) + " 바이트");
  }
  return SupportKey::from_bytes(raw);
}

std::string date_text(std::chrono::year_month_day date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return buf;
}

std::string compact_date_text(std::chrono::year_month_day date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return buf;
}

// Trims the install ID and raises its ASCII letters, so " ab12 " typed in lower case gives the
// same message as "AB12". With label "reset" and 5 March 2024 the result is "reset:AB12:20240305".
// The label is used as given.
std::string reset_code_message(std::string_view label, std::string_view install_id,
                               std::chrono::year_month_day issued) {
  std::string id(trim_white_space(install_id));
  for (char& c : id) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::string(label) + ":" + id + ":" + compact_date_text(issued);
}

// Removes white space and quotes everywhere, not just at the ends, so a code broken over several
// lines when copied still reads.
std::string normalize_reset_code(std::string_view code) {
  return remove_chars_if(code, [](char32_t c) { return is_white_space(c) || is_quote(c); });
}

Result<CheckedResetCode> check_reset_code(std::string_view code, std::string_view install_id,
                                          std::chrono::year_month_day today, const SupportKey& key,
                                          std::string_view label) {
  using namespace std::chrono;
  const std::string text = normalize_reset_code(code);

  const std::size_t first_dot = text.find('.');
  // Only the first two dots divide the code; a third stays in the signature piece, where base64
  // decoding refuses it.
  const std::size_t second_dot = first_dot == std::string::npos ? std::string::npos : text.find('.', first_dot + 1);
  if (second_dot == std::string::npos) {
    return fail(ErrorKind::Validation, "해제 코드 형식이 아닙니다 (CVR1.날짜.서명)");
  }
  // The pieces below are views into text, which must stay unchanged while they are in use.
  const std::string_view all(text);
  const std::string_view tag = all.substr(0, first_dot);
  const std::string_view date_piece = all.substr(first_dot + 1, second_dot - first_dot - 1);
  std::string_view signature_piece = all.substr(second_dot + 1);

  if (!ascii_iequals(tag, "CVR1")) return fail(ErrorKind::Validation, "해제 코드 형식이 아닙니다 (CVR1 로 시작)");

  const auto issued = parse_compact_date(date_piece);
  if (!issued) return fail(ErrorKind::Validation, "해제 코드의 날짜 부분이 잘못됐습니다");

  const sys_days today_days{today};
  // The window runs from three days back to one day ahead: on 10 March, dates from 7 to 11 March
  // pass, while 6 and 12 March are refused. The refusal text takes its number of days from
  // kResetCodeValidDays, so these limits and that constant have to be changed together.
  const year_month_day lower{today_days - days{3}};
  const year_month_day upper{today_days + days{1}};
  const sys_days issued_days{*issued};
  // If stepping by days leaves the range of valid dates, today itself serves as that limit.
  if (issued_days < sys_days{lower.ok() ? lower : today} || issued_days > sys_days{upper.ok() ? upper : today}) {
    return fail(ErrorKind::Validation,
                "해제 코드가 만료됐습니다 (발급 " + date_text(*issued) + " · 발급일 포함 " +
                    std::to_string(kResetCodeValidDays) + "일 안에 써야 합니다). 고객센터에 다시 요청하세요");
  }

  while (!signature_piece.empty() && signature_piece.back() == '=') signature_piece.remove_suffix(1);
  // Trailing '=' is already stripped, so padded and unpadded signatures both decode here. A full
  // signature of 64 bytes takes 86 characters.
  const auto signature = base64_decode(signature_piece, Base64Alphabet::UrlSafe, Base64Padding::None);
  if (!signature) {
    return fail(ErrorKind::Validation, "해제 코드의 서명 부분을 읽을 수 없습니다 (빠진 글자가 없는지 확인)");
  }
  if (signature->size() != 64) {
    return fail(ErrorKind::Validation, "해제 코드 길이가 맞지 않습니다 (전체를 복사했는지 확인)");
  }

  // The date is written from the parsed value, so changing the date in a code changes the message
  // and its signature no longer fits.
  std::string message = reset_code_message(label, install_id, *issued);
  if (!key.verify(message, signature->data(), signature->size())) {
    return fail(ErrorKind::Validation,
                "해제 코드가 이 PC 의 설치 ID 와 맞지 않습니다. 화면의 설치 ID 를 고객센터에 다시 알려 주세요");
  }
  // The message goes back with the date because reset_with_code stores it to recognise a code that
  // was already used.
  return CheckedResetCode{*issued, std::move(message)};
}

}  // namespace corvilex::accounts
