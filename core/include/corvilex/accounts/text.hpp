// Text helpers for account rules: Unicode-aware counting, white space, lower
// case, and strict base64. Inputs are UTF-8; an ill-formed byte counts as one
// character (U+FFFD) so that nothing is silently dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvilex::accounts {

// Number of Unicode scalar values.
std::size_t char_count(std::string_view utf8);
// The Unicode scalar values of a text.
std::vector<char32_t> code_points(std::string_view utf8);
// True for characters with the Unicode White_Space property.
bool is_white_space(char32_t c);
// Trims White_Space characters at both ends.
std::string_view trim_white_space(std::string_view utf8);
// Removes every White_Space character wherever it stands.
std::string remove_white_space(std::string_view utf8);
// Removes every character for which `drop` is true.
std::string remove_chars_if(std::string_view utf8, const std::function<bool(char32_t)>& drop);
// Full Unicode lower-casing (root locale; one character may become several).
std::string to_lower_full(std::string_view utf8);
// The first `max_chars` characters of a text.
std::string first_chars(std::string_view utf8, std::size_t max_chars);

enum class Base64Alphabet { Standard, UrlSafe };
enum class Base64Padding { Required, None };

// Strict, canonical base64: only the alphabet's 64 characters, padding exactly
// as asked, no white space, and unused bits of the last group must be zero.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                       Base64Padding padding);
std::string base64_encode(const std::uint8_t* data, std::size_t size, Base64Alphabet alphabet,
                          Base64Padding padding);

}  // namespace corvilex::accounts
