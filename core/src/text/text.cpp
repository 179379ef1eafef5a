/*
 * Counts, trims, filters, cuts and repairs UTF-8 text by character instead of by byte, with ICU
 * for decoding and character properties. Most functions pass a small callback to one shared
 * decoding loop, which gives the byte range of each character so that the original bytes can be
 * copied.
 */
#include "corvilex/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace corvilex::text {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Calls f(code_point, byte_offset, byte_length) for every character, an
// ill-formed sequence being one U+FFFD; stops when f answers false.
template <class F>
void for_each_char(std::string_view s, F&& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < n) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // Moves i past the character and gives a negative value for an ill-formed sequence.
    U8_NEXT(p, i, n, c);
    if (c < 0) c = 0xFFFD;
    if (!f(static_cast<char32_t>(c), static_cast<std::size_t>(start), static_cast<std::size_t>(i - start))) return;
  }
}

}  // namespace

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

std::string_view trim_white_space(std::string_view utf8) {
  // These start values mean that nothing was found: blank text keeps them and gives an empty view.
  // For "  ab " they become 2 and 4, which selects "ab". The result points into the caller's text
  // and must not outlive it.
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  for_each_char(utf8, [&](char32_t c, std::size_t at, std::size_t len) {
    if (!is_white_space(c)) {
      if (begin == utf8.size()) begin = at;
      end = at + len;
    }
    return true;
  });
  if (begin >= end) return utf8.substr(0, 0);
  return utf8.substr(begin, end - begin);
}

std::string remove_chars_if(std::string_view utf8, const std::function<bool(char32_t)>& drop) {
  std::string out;
  out.reserve(utf8.size());
  for_each_char(utf8, [&](char32_t c, std::size_t at, std::size_t len) {
    // Copies the original bytes, so a kept ill-formed sequence stays as it was.
    if (!drop(c)) out.append(utf8.substr(at, len));
    return true;
  });
  return out;
}

std::string remove_white_space(std::string_view utf8) { return remove_chars_if(utf8, is_white_space); }

std::string to_lower_full(std::string_view utf8) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  // The root locale keeps the result independent of the machine's language settings.
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string first_chars(std::string_view utf8, std::size_t max_chars) {
  std::size_t end = 0;
  std::size_t count = 0;
  for_each_char(utf8, [&](char32_t, std::size_t at, std::size_t len) {
    // Stops before the next character, so a multi-byte character is never cut in half.
    if (count == max_chars) return false;
    ++count;
    end = at + len;
    return true;
  });
  return std::string(utf8.substr(0, end));
}

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto n = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < n) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(p, i, n, c);
    if (c >= 0) {
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      // One replacement per byte: the next byte may begin a character.
      out.append(kReplacement);
      // Steps back to just after the first bad byte: E2 82 followed by "A" gives two replacements
      // and then "A".
      i = start + 1;
    }
  }
  return out;
}

}  // namespace corvilex::text
