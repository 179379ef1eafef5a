// Reading a command's arguments by key, with strict conversion.
//
// The page sends one JSON object whose camelCase keys name the arguments. Each
// reader below looks one key up, converts its value strictly (an int refuses a
// fraction, an exponent, an out-of-range number, a string and null; a bool
// refuses 0 and 1) and, on failure, gives the refusal text
//   invalid args `<key>` for command `<command>`: <reason>
// that the dispatcher sends as a plain JSON string.
//
// Value readers (`read_*`) convert one JSON value and give a reason on failure;
// they compose: record readers are built from `RecordReader` and value readers,
// and `Call::arg` turns any of them into an argument reader.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "dispatch/json.hpp"

namespace corvilex::host::dispatch {

// A value read from JSON, or the reason it could not be read.
template <class T>
using Read = std::expected<T, std::string>;

// A value reader is any callable `Read<T>(const Json&)`: it converts one JSON
// value (never absent; may be null). `ReadType<F>` is its T.
template <class F>
using ReadType = typename std::invoke_result_t<F&, const Json&>::value_type;

// How a JSON value looks to someone who expected another type, e.g.
// `floating point `2027.0``, `string "2027"`, `null`.
std::string describe_json(const Json& value);
// "invalid type: <describe_json>, expected <expected>".
std::string invalid_type(const Json& value, std::string_view expected);

Read<std::int32_t> read_i32(const Json& value);
Read<std::int64_t> read_i64(const Json& value);
// Any JSON number (integer or fraction).
Read<double> read_f64(const Json& value);
Read<bool> read_bool(const Json& value);
Read<std::string> read_text(const Json& value);
// A JSON array of 32-bit integers.
Read<std::vector<std::int32_t>> read_id_list(const Json& value);

// null reads as no value; anything else through `reader`.
template <class F, class T = ReadType<F>>
Read<std::optional<T>> read_optional(const Json& value, F&& reader) {
  if (value.is_null()) return std::optional<T>();
  auto v = reader(value);
  if (!v) return std::unexpected(std::move(v.error()));
  return std::optional<T>(std::move(*v));
}
Read<std::optional<std::string>> read_optional_text(const Json& value);

// A JSON array whose every element is read by `reader`; the reason names the
// failing element's index.
template <class F, class T = ReadType<F>>
Read<std::vector<T>> read_list(const Json& value, F&& reader) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto v = reader(value[i]);
    if (!v) return std::unexpected("element " + std::to_string(i) + ": " + v.error());
    out.push_back(std::move(*v));
  }
  return out;
}

// The value reader for a field of C++ type T: i32, i64, f64, bool, text or a
// list of ids.
template <class T>
Read<T> read_as(const Json& value) {
  if constexpr (std::is_same_v<T, std::int32_t>) return read_i32(value);
  else if constexpr (std::is_same_v<T, std::int64_t>) return read_i64(value);
  else if constexpr (std::is_same_v<T, double>) return read_f64(value);
  else if constexpr (std::is_same_v<T, bool>) return read_bool(value);
  else if constexpr (std::is_same_v<T, std::string>) return read_text(value);
  else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) return read_id_list(value);
  else static_assert(sizeof(T) == 0, "no value reader for this field type");
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Reads one record argument field by field into its struct. A record arrives
// as a JSON object read by its camelCase keys (keys the record does not know
// are ignored) or, like any record argument, as a JSON array holding exactly
// one element per field in the record's field order. Every record reader is
// written the same way:
//
//   Read<KvEntry> read_kv_entry(const Json& value) {
//     RecordReader r(value, kEntryFields, "struct KvEntry");
//     KvEntry e;
//     r.field("key", e.key);
//     r.field("value", e.value);
//     return r.result(std::move(e));
//   }
//
// The field's type says how it is read: a std::optional field may be missing
// or null (no value then); any other field must be present, and null is handed
// to its reader, which refuses it. Fields are read in the order of the calls;
// the first failure (naming the field) is kept, later calls do nothing, and
// `result` answers it instead of the record. `open`, `required`, `optional`
// and the typed readers below are the single steps `field` is made of.
class RecordReader {
 public:
  // `fields`: every field of the record in its order (used for the array form).
  RecordReader(const Json& value, std::span<const std::string_view> fields, std::string_view record_name);
  // The same, answering a value that is no record of this shape at once.
  static Read<RecordReader> open(const Json& value, std::span<const std::string_view> fields,
                                 std::string_view record_name);

  // Reads `key` into `out` with the value reader for out's type.
  template <class T>
  RecordReader& field(std::string_view key, T& out) {
    if constexpr (IsOptional<T>::value) {
      return field(key, out, &read_as<typename T::value_type>);
    } else {
      return field(key, out, &read_as<T>);
    }
  }
  // Reads `key` into `out` with `reader` (for values such as an enumeration);
  // for a std::optional field, `reader` reads the value inside.
  template <class T, class F>
  RecordReader& field(std::string_view key, T& out, F&& reader) {
    if (failed()) return *this;
    if constexpr (IsOptional<T>::value) {
      keep(optional(key, reader), out);
    } else {
      keep(required(key, reader), out);
    }
    return *this;
  }

  bool failed() const { return !reason_.empty(); }
  // The record read, or the first failure.
  template <class T>
  Read<T> result(T record) {
    if (failed()) return std::unexpected(std::move(reason_));
    return record;
  }

  // A field that must be present (null is handed to the reader).
  template <class F, class T = ReadType<F>>
  Read<T> required(std::string_view key, F&& reader) const {
    const Json* v = find(key);
    if (!v) return std::unexpected("missing field `" + std::string(key) + "`");
    auto r = reader(*v);
    if (!r) return std::unexpected(field_reason(key, r.error()));
    return r;
  }
  // A field that may be missing or null: no value then.
  template <class F, class T = ReadType<F>>
  Read<std::optional<T>> optional(std::string_view key, F&& reader) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::optional<T>();
    auto r = reader(*v);
    if (!r) return std::unexpected(field_reason(key, r.error()));
    return std::optional<T>(std::move(*r));
  }

  Read<std::int32_t> i32(std::string_view key) const { return required(key, &read_i32); }
  Read<double> f64(std::string_view key) const { return required(key, &read_f64); }
  Read<bool> boolean(std::string_view key) const { return required(key, &read_bool); }
  Read<std::string> text(std::string_view key) const { return required(key, &read_text); }
  Read<std::vector<std::int32_t>> id_list(std::string_view key) const { return required(key, &read_id_list); }
  Read<std::optional<std::int32_t>> opt_i32(std::string_view key) const { return optional(key, &read_i32); }
  Read<std::optional<double>> opt_f64(std::string_view key) const { return optional(key, &read_f64); }
  Read<std::optional<bool>> opt_bool(std::string_view key) const { return optional(key, &read_bool); }
  Read<std::optional<std::string>> opt_text(std::string_view key) const { return optional(key, &read_text); }

  const Json* find(std::string_view key) const;

 private:
  template <class V, class T>
  void keep(V&& read, T& out) {
    if (!read) {
      reason_ = std::move(read.error());
      if (reason_.empty()) reason_ = "unreadable field";
      return;
    }
    out = std::move(*read);
  }
  static std::string field_reason(std::string_view key, const std::string& reason);
  const Json* value_ = nullptr;
  std::span<const std::string_view> fields_;
  std::string reason_;
};

// Bounds on one call's argument text, checked while it is read, so that a
// hostile or broken message is refused quickly instead of holding the window.
// Far above any real call: a 3,000-student roster replace is about 2 MB,
// 100,000 values and 4 levels deep; a record has fewer than 40 keys.
struct ArgumentLimits {
  std::size_t max_bytes = 32u * 1024u * 1024u;
  std::size_t max_depth = 32;
  std::size_t max_keys_per_object = 10'000;
  std::size_t max_values = 500'000;
};

// The argument object of one call, parsed once in time linear in its size.
// Duplicate keys are not silently merged: a key given twice, or a record
// holding a key twice, makes that argument unreadable (other arguments are
// unaffected).
class Arguments {
 public:
  // An empty text is an empty object; anything but a JSON object is refused
  // with the parser's reason, and text beyond `limits` with a reason naming
  // the bound, before any of it is kept.
  static Read<Arguments> parse(std::string_view text, const ArgumentLimits& limits = {});

  // The value under a top-level key, or nullptr when absent.
  const Json* find(std::string_view key) const;
  // Why the value under `key` cannot be trusted (a duplicate key), if so.
  const std::string* defect(std::string_view key) const;

 private:
  Json object_;
  std::map<std::string, std::string, std::less<>> defects_;
};

// The text of an argument refusal: invalid args `<key>` for command `<command>`: <reason>.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
// The reason for a missing key: command <command> missing required key <key>.
std::string missing_key_reason(std::string_view command, std::string_view key);

// The words the page sees for an argument refusal of the dispatcher
// ("invalid args `<key>` for command `<command>`: <reason>" or
// "invalid args for command `<command>`: <reason>"): the reason in Korean,
// naming the argument, without the English frame (which stays in the log).
// Nothing for any other text.
std::optional<std::string> page_refusal_text(std::string_view refusal);

// An argument could not be read; `text` is the whole refusal.
struct ArgError {
  std::string text;
};

template <class T>
using Arg = std::expected<T, ArgError>;

// One command call as the readers see it: the command's name and its arguments.
class Call {
 public:
  Call(std::string_view command, const Arguments& args) : command_(command), args_(&args) {}

  std::string_view command() const { return command_; }
  const Arguments& arguments() const { return *args_; }

  // A required argument read by `reader` (records, lists, ...). Missing key:
  // the missing-key reason; null goes to the reader, which refuses it unless
  // it reads an optional value.
  template <class F, class T = ReadType<F>>
  Arg<T> arg(std::string_view key, F&& reader) const {
    if (const std::string* d = args_->defect(key)) return refuse(key, *d);
    const Json* v = args_->find(key);
    if (!v) return refuse(key, missing_key_reason(command_, key));
    auto r = reader(*v);
    if (!r) return refuse(key, r.error());
    return std::move(*r);
  }
  // An optional argument: absent or null is no value.
  template <class F, class T = ReadType<F>>
  Arg<std::optional<T>> optional_arg(std::string_view key, F&& reader) const {
    if (const std::string* d = args_->defect(key)) return refuse(key, *d);
    const Json* v = args_->find(key);
    if (!v || v->is_null()) return std::optional<T>();
    auto r = reader(*v);
    if (!r) return refuse(key, r.error());
    return std::optional<T>(std::move(*r));
  }

  Arg<std::int32_t> arg_i32(std::string_view key) const { return arg(key, &read_i32); }
  Arg<std::string> arg_text(std::string_view key) const { return arg(key, &read_text); }
  Arg<std::optional<std::string>> arg_optional_text(std::string_view key) const {
    return optional_arg(key, &read_text);
  }
  Arg<bool> arg_bool(std::string_view key) const { return arg(key, &read_bool); }
  Arg<std::vector<std::int32_t>> arg_id_list(std::string_view key) const { return arg(key, &read_id_list); }
  // The raw JSON value of a key, for readers that need it whole.
  Arg<Json> arg_value(std::string_view key) const;

  std::unexpected<ArgError> refuse(std::string_view key, std::string_view reason) const {
    return std::unexpected(ArgError{invalid_args_text(key, command_, reason)});
  }

 private:
  std::string_view command_;
  const Arguments* args_;
};

// The school year and grade a command works on.
struct Scope {
  std::int32_t school_year;
  std::int32_t grade;
};

// Reads schoolYear and grade, in that order.
inline Arg<Scope> read_scope(const Call& call) {
  auto year = call.arg_i32("schoolYear");
  if (!year) return std::unexpected(year.error());
  auto grade = call.arg_i32("grade");
  if (!grade) return std::unexpected(grade.error());
  return Scope{*year, *grade};
}

}  // namespace corvilex::host::dispatch
