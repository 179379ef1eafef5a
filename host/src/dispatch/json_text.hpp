// JSON text written straight into a string, byte for byte as the JSON type's
// dump(-1, ' ', false, replace) writes the same values, without building a
// tree first: for answers as large as a whole roster.
//
//   JsonText w;
//   w.begin_array();
//   for (const Student& s : students) write_student(w, s);
//   w.end_array();
//   std::string text = w.take();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvilex::host::dispatch {

class JsonText {
 public:
  JsonText& begin_object();
  JsonText& end_object();
  JsonText& begin_array();
  JsonText& end_array();
  // The next member's key (inside an object).
  JsonText& key(std::string_view k);

  JsonText& null();
  JsonText& value(bool v);
  JsonText& value(std::int32_t v);
  JsonText& value(std::int64_t v);
  // A number that is not finite is written as null, as the JSON type does.
  JsonText& value(double v);
  JsonText& value(std::string_view v);
  JsonText& value(const std::string& v) { return value(std::string_view(v)); }
  JsonText& value(const char* v) { return value(std::string_view(v)); }
  template <class T>
  JsonText& value(const std::optional<T>& v) {
    return v ? value(*v) : null();
  }

  std::string take() { return std::move(out_); }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void before_value();
  void write_string(std::string_view v);
  std::string out_;
  // Per open container: whether it holds nothing yet.
  std::vector<bool> empty_;
  bool after_key_ = false;
};

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF).
bool is_utf8(std::string_view s);

}  // namespace corvilex::host::dispatch
