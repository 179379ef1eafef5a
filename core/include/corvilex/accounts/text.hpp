// Text helpers of the account rules: the program's UTF-8 text functions
// (corvilex/text.hpp) under the accounts namespace, and strict base64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/text.hpp"

namespace corvilex::accounts {

using text::char_count;
using text::code_points;
using text::first_chars;
using text::is_white_space;
using text::remove_chars_if;
using text::remove_white_space;
using text::to_lower_full;
using text::trim_white_space;

enum class Base64Alphabet { Standard, UrlSafe };
enum class Base64Padding { Required, None };

// Strict, canonical base64: only the alphabet's 64 characters, padding exactly
// as asked, no white space, and unused bits of the last group must be zero.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                       Base64Padding padding);
std::string base64_encode(const std::uint8_t* data, std::size_t size, Base64Alphabet alphabet,
                          Base64Padding padding);

}  // namespace corvilex::accounts
