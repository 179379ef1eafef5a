#include "dispatch/args.hpp"

#include <limits>
#include <set>

namespace corvilex::host::dispatch {

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

namespace {

// Integers only: a number written with a fraction or an exponent arrives as a
// float and is refused, even when its value is whole (2027.0).
template <class T>
Read<T> read_integer(const Json& value, std::string_view expected) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return std::unexpected("invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(expected));
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
      return std::unexpected("invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(expected));
    return static_cast<T>(v);
  }
  return std::unexpected(invalid_type(value, expected));
}

}  // namespace

Read<std::int32_t> read_i32(const Json& value) { return read_integer<std::int32_t>(value, "i32"); }
Read<std::int64_t> read_i64(const Json& value) { return read_integer<std::int64_t>(value, "i64"); }

Read<double> read_f64(const Json& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

Read<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Read<std::string> read_text(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Read<std::vector<std::int32_t>> read_id_list(const Json& value) { return read_list(value, &read_i32); }

Read<std::optional<std::int32_t>> read_optional_i32(const Json& value) { return read_optional(value, &read_i32); }
Read<std::optional<double>> read_optional_f64(const Json& value) { return read_optional(value, &read_f64); }
Read<std::optional<bool>> read_optional_bool(const Json& value) { return read_optional(value, &read_bool); }
Read<std::optional<std::string>> read_optional_text(const Json& value) { return read_optional(value, &read_text); }

// ---- RecordReader ----

Read<RecordReader> RecordReader::open(const Json& value, std::span<const std::string_view> fields,
                                      std::string_view record_name) {
  if (value.is_object()) return RecordReader(value, fields);
  if (value.is_array()) {
    if (value.size() != fields.size())
      return std::unexpected(
          "invalid length " + std::to_string(value.size()) + ", expected " + std::string(record_name) + " with " +
          std::to_string(fields.size()) + " elements");
    return RecordReader(value, fields);
  }
  return std::unexpected(invalid_type(value, record_name));
}

const Json* RecordReader::find(std::string_view key) const {
  if (value_->is_object()) {
    auto it = value_->find(key);
    return it == value_->end() ? nullptr : &*it;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i] == key) return &(*value_)[i];
  return nullptr;
}

std::string RecordReader::field_reason(std::string_view key, const std::string& reason) {
  return "field `" + std::string(key) + "`: " + reason;
}

// ---- Arguments ----

namespace {

// Watches the parser's events to find keys given twice in one object. nlohmann
// keeps the last of two equal keys without a word; the argument whose value
// holds such an object is marked instead, so that it is refused when read.
class DuplicateKeyWatch {
 public:
  explicit DuplicateKeyWatch(std::map<std::string, std::string, std::less<>>& defects) : defects_(defects) {}

  bool operator()(int /*depth*/, nlohmann::detail::parse_event_t event, Json& parsed) {
    using E = nlohmann::detail::parse_event_t;
    switch (event) {
      case E::object_start: scopes_.emplace_back(std::set<std::string>{}); break;
      case E::array_start: scopes_.emplace_back(std::nullopt); break;
      case E::object_end:
      case E::array_end:
        if (!scopes_.empty()) scopes_.pop_back();
        break;
      case E::key: on_key(parsed.get<std::string>()); break;
      case E::value: break;
    }
    return true;
  }

 private:
  void on_key(std::string key) {
    if (scopes_.empty() || !scopes_.back()) return;
    const bool top = scopes_.size() == 1;
    const bool fresh = scopes_.back()->insert(key).second;
    if (top) current_top_ = key;
    if (fresh) return;
    const std::string reason =
        (top ? "duplicate key `" : "duplicate field `") + key + "`";
    defects_.try_emplace(current_top_, reason);
  }

  std::map<std::string, std::string, std::less<>>& defects_;
  std::vector<std::optional<std::set<std::string>>> scopes_;
  std::string current_top_;
};

}  // namespace

Read<Arguments> Arguments::parse(std::string_view text) {
  Arguments args;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    args.object_ = Json::object();
    return args;
  }
  DuplicateKeyWatch watch(args.defects_);
  try {
    args.object_ = Json::parse(text, std::ref(watch));
  } catch (const Json::parse_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!args.object_.is_object()) return std::unexpected(invalid_type(args.object_, "a map of arguments"));
  return args;
}

const Json* Arguments::find(std::string_view key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

const std::string* Arguments::defect(std::string_view key) const {
  auto it = defects_.find(key);
  return it == defects_.end() ? nullptr : &it->second;
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

Arg<Json> Call::arg_value(std::string_view key) const {
  return arg(key, [](const Json& v) -> Read<Json> { return v; });
}

}  // namespace corvilex::host::dispatch
