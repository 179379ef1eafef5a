// Small helpers for the UTF-8 texts users type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvilex::text {

// The text without white space at either end: ASCII blanks and the Unicode
// white-space characters (no-break space, ideographic space U+3000, ...).
std::string trim(std::string_view text);
// The number of characters (Unicode scalar values) of valid UTF-8 text.
std::size_t char_count(std::string_view text);

}  // namespace corvilex::text
