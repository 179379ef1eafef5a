/*
 * Appends JSON tokens to one growing string, deciding commas and escapes as each value arrives
 * instead of from a finished tree. Openings, keys and scalars pass through before_value, which
 * works from two pieces of shared state: one emptiness flag per open container and a mark that a
 * key was just written. Strings are checked for UTF-8 first, and that picks between the local
 * escaper and the JSON type's own dump. Callers must pair each begin with its end and follow each
 * key with one value.
 */
#include "dispatch/json_text.hpp"

#include <cmath>

#include "dispatch/json.hpp"

namespace corvilex::host::dispatch {

// Writing {"a":1,"b":2}: key a clears the object's empty flag, 1 uses up after_key_ and so gets no
// comma, and key b finds the flag false and writes one. At top level the stack is empty and
// nothing is added.
void JsonText::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!empty_.empty()) {
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
  }
}

JsonText& JsonText::begin_object() {
  before_value();
  out_ += '{';
  empty_.push_back(true);
  return *this;
}

JsonText& JsonText::end_object() {
  out_ += '}';
  empty_.pop_back();
  return *this;
}

JsonText& JsonText::begin_array() {
  before_value();
  out_ += '[';
  empty_.push_back(true);
  return *this;
}

JsonText& JsonText::end_array() {
  out_ += ']';
  empty_.pop_back();
  return *this;
}

JsonText& JsonText::key(std::string_view k) {
  before_value();
  write_string(k);
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonText& JsonText::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonText& JsonText::value(bool v) {
  before_value();
  out_ += v ? "true" : "false";
  return *this;
}

JsonText& JsonText::value(std::int32_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

JsonText& JsonText::value(std::int64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

JsonText& JsonText::value(double v) {
  // Tested before before_value, because null() makes that call itself; a second call could add a
  // stray comma.
  if (!std::isfinite(v)) return null();
  before_value();
  // The JSON type's own number form (shortest text that reads back the same).
  out_ += Json(v).dump();
  return *this;
}

JsonText& JsonText::value(std::string_view v) {
  before_value();
  write_string(v);
  return *this;
}

void JsonText::write_string(std::string_view v) {
  if (!is_utf8(v)) {
    // Rare: the JSON type's replacement of ill-formed bytes, as it is.
    out_ += Json(std::string(v)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  std::size_t plain = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto c = static_cast<unsigned char>(v[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the run before c, then skips c. For a"b, the quote at i = 1 copies a and sets plain
    // to 2; the final append adds b.
    out_.append(v.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xF];
    }
  }
  out_.append(v.data() + plain, v.size() - plain);
  out_ += '"';
}

bool is_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    // The narrower bounds below shut out overlong forms, surrogates and values past U+10FFFF: ED
    // A0 80 (U+D800) fails because A0 exceeds 9F.
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Must precede the read of p[i + 1], which a truncated sequence may not have.
    if (i + len > n) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace corvilex::host::dispatch
