// The program's UTF-8 text helpers: characters counted and cut, white space
// (the Unicode White_Space property) trimmed and removed, full lower case,
// and bytes made into valid text. Inputs are UTF-8; an ill-formed byte
// sequence counts as one character (U+FFFD), so nothing is silently dropped.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvilex::text {

// The number of characters (Unicode scalar values).
std::size_t char_count(std::string_view utf8);
// The characters of a text.
std::vector<char32_t> code_points(std::string_view utf8);
// True for characters with the Unicode White_Space property (ASCII blanks,
// no-break space, ideographic space U+3000, ...).
bool is_white_space(char32_t c);
// The text without white space at either end (a view into `utf8`).
std::string_view trim_white_space(std::string_view utf8);
// The text with every white-space character removed, wherever it stands.
std::string remove_white_space(std::string_view utf8);
// The text with every character for which `drop` is true removed.
std::string remove_chars_if(std::string_view utf8, const std::function<bool(char32_t)>& drop);
// Full Unicode lower case (root locale; one character may become several).
std::string to_lower_full(std::string_view utf8);
// The first `max_chars` characters of a text.
std::string first_chars(std::string_view utf8, std::size_t max_chars);
// The bytes as valid UTF-8: every byte that does not belong to a well-formed
// character (overlong forms, surrogates and values past U+10FFFF included)
// becomes U+FFFD, one for each such byte.
std::string valid_utf8(std::string_view bytes);

}  // namespace corvilex::text
