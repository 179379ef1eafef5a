/*
 * Provides Unicode-aware helpers for UTF-8 text and a strict Base64 codec. The helpers that count,
 * trim, filter or cut text share one ICU decoding loop, which hands a callback each code point
 * with its byte range, so results are sliced from the original bytes and not re-encoded.
 * Lower-casing instead goes through an ICU string and back. The Base64 half works on raw bytes
 * with one of two alphabets and shares no state with the text half.
 */
#include "corvilex/accounts/text.hpp"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>

namespace corvilex::accounts {

namespace {

// Calls f(code_point, byte_offset, byte_length) for every character.
template <class F>
void for_each_char(std::string_view s, F&& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < n) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past the character, so i - start is its byte length: "é" (C3 A9) at offset 0
    // arrives as U+00E9, 0, 2.
    U8_NEXT(p, i, n, c);
    // ICU reports an ill-formed sequence as a negative value. The callback sees U+FFFD instead,
    // while the offset and length still cover the original bytes.
    if (c < 0) c = 0xFFFD;
    if (!f(static_cast<char32_t>(c), static_cast<std::size_t>(start), static_cast<std::size_t>(i - start))) return;
  }
}

}  // namespace

// Counts code points, not bytes or visible glyphs: "e" followed by a combining accent counts as
// two.
std::size_t char_count(std::string_view utf8) {
  std::size_t count = 0;
  for_each_char(utf8, [&](char32_t, std::size_t, std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  for_each_char(utf8, [&](char32_t c, std::size_t, std::size_t) {
    out.push_back(c);
    return true;
  });
  return out;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

// The result is a view into the caller's bytes, so it must not outlive them.
std::string_view trim_white_space(std::string_view utf8) {
  // The size serves as "nothing found yet", since no character can start there.
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  for_each_char(utf8, [&](char32_t c, std::size_t at, std::size_t len) {
    if (!is_white_space(c)) {
      if (begin == utf8.size()) begin = at;
      // Moves on at every non-blank character and so ends after the last one: " a b " gives begin
      // 1, end 4 and the result "a b".
      end = at + len;
    }
    return true;
  });
  // Blank text leaves begin at the size and end at 0, where the subtraction below would wrap
  // around.
  if (begin >= end) return utf8.substr(0, 0);
  return utf8.substr(begin, end - begin);
}

std::string remove_chars_if(std::string_view utf8, const std::function<bool(char32_t)>& drop) {
  std::string out;
  out.reserve(utf8.size());
  for_each_char(utf8, [&](char32_t c, std::size_t at, std::size_t len) {
    if (!drop(c)) out.append(utf8.substr(at, len));
    return true;
  });
  return out;
}

std::string remove_white_space(std::string_view utf8) { return remove_chars_if(utf8, is_white_space); }

std::string to_lower_full(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  // The root locale keeps the result the same on every machine; Turkish rules, for example, would
  // turn "I" into a dotless "ı".
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string first_chars(std::string_view utf8, std::size_t max_chars) {
  std::size_t end = 0;
  std::size_t count = 0;
  for_each_char(utf8, [&](char32_t, std::size_t at, std::size_t len) {
    // Testing before counting makes a limit of 0 return an empty string, and the cut never falls
    // inside a multi-byte character.
    if (count == max_chars) return false;
    ++count;
    end = at + len;
    return true;
  });
  return std::string(utf8.substr(0, end));
}

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::array<std::int8_t, 256> reverse_table(const char* alphabet) {
  std::array<std::int8_t, 256> t{};
  // -1 marks bytes outside the alphabet, '=' among them, so padding left in the body is rejected
  // while decoding.
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                       Base64Padding padding) {
  static const auto kStandardRev = reverse_table(kStandard);
  static const auto kUrlRev = reverse_table(kUrlSafe);
  const auto& rev = alphabet == Base64Alphabet::Standard ? kStandardRev : kUrlRev;

  std::string_view body = text;
  if (padding == Base64Padding::Required) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pads = 0;
    while (pads < 2 && pads < body.size() && body[body.size() - 1 - pads] == '=') ++pads;
    // "QQ==" leaves "QQ", and two characters need exactly two pads. "Q===" also passes the pad
    // check, as at most two are stripped, but fails later on the '=' still in the body.
    body = text.substr(0, text.size() - pads);
    // Canonical padding: exactly the characters needed to fill the last group.
    if (pads != (4 - body.size() % 4) % 4) return std::nullopt;
  }
  // One leftover character carries 6 bits, too few for a byte.
  if (body.size() % 4 == 1) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(body.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : body) {
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    const std::int8_t v = rev[static_cast<std::uint8_t>(ch)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // For "QQ" (16, 16) acc becomes 0x410 with 12 bits: 0x41 is written and four zero bits remain.
    // "QR" would leave 0001 and be refused below.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // Bits left over from the last character must be zero in canonical form.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string base64_encode(const std::uint8_t* data, std::size_t size, Base64Alphabet alphabet,
                          Base64Padding padding) {
  const char* a = alphabet == Base64Alphabet::Standard ? kStandard : kUrlSafe;
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Bytes 1, 2, 3 form 0x010203, whose 6-bit groups 0, 16, 8, 3 become "AQID".
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    out += a[v & 63];
  }
  const std::size_t rest = size - i;
  if (rest == 1) {
    // The missing bytes count as zero, so the unused low bits of the last character are zero, as
    // base64_decode demands.
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    if (padding == Base64Padding::Required) out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    if (padding == Base64Padding::Required) out += '=';
  }
  return out;
}

}  // namespace corvilex::accounts
