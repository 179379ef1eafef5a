/*
 * Turns the JSON argument text of a command into checked values, and turns refusals into Korean
 * sentences for the page. Arguments::parse drives ArgumentBuilder over the text under size, depth
 * and count limits, then the typed readers and RecordReader take values out of the resulting tree.
 * Reader failures travel as English texts with a fixed wording, wrapped in field and command
 * prefixes on the way out; page_refusal_text and korean_reason take that wording apart again. The
 * two halves therefore depend on each other: a phrase changed where it is built must also be
 * changed where it is parsed.
 */
#include "dispatch/args.hpp"

#include <limits>
#include <unordered_set>

namespace corvilex::host::dispatch {

// Scalars other than null carry their value, such as integer `5`; arrays and objects are named by
// kind alone, which keeps their contents out of the message.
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
  // This test comes first because is_number_integer is also true for unsigned numbers, and a value
  // above the 64-bit signed maximum would turn negative if read as std::int64_t. For i32,
  // 3000000000 exceeds 2147483647 and is refused.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return std::unexpected("invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(expected));
    return static_cast<T>(v);
  }
  // Parsed text reaches this branch with negative numbers, since the parser stores the other
  // integers as unsigned.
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

Read<std::optional<std::string>> read_optional_text(const Json& value) { return read_optional(value, &read_text); }

// ---- RecordReader ----

RecordReader::RecordReader(const Json& value, std::span<const std::string_view> fields,
                           std::string_view record_name)
    : value_(&value), fields_(fields) {
  // An object is accepted without looking at its keys; a missing one shows up when its field is
  // read. An array needs exactly one element per field, so [7] for UploadUpdate gives "invalid
  // length 1, expected struct UploadUpdate with 2 elements". The reader keeps a pointer to the
  // value and a view of the field names, so both must outlive it.
  if (value.is_object()) return;
  if (value.is_array()) {
    if (value.size() != fields.size())
      reason_ = "invalid length " + std::to_string(value.size()) + ", expected " + std::string(record_name) + " with " +
                std::to_string(fields.size()) + " elements";
    return;
  }
  reason_ = invalid_type(value, record_name);
}

Read<RecordReader> RecordReader::open(const Json& value, std::span<const std::string_view> fields,
                                      std::string_view record_name) {
  RecordReader r(value, fields, record_name);
  if (r.failed()) return std::unexpected(std::move(r.reason_));
  return r;
}

const Json* RecordReader::find(std::string_view key) const {
  if (failed()) return nullptr;
  if (value_->is_object()) {
    auto it = value_->find(key);
    return it == value_->end() ? nullptr : &*it;
  }
  // A field's position in the list is its index in the array; the constructor has matched the
  // lengths, so the index stays in range.
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i] == key) return &(*value_)[i];
  return nullptr;
}

std::string RecordReader::field_reason(std::string_view key, const std::string& reason) {
  return "field `" + std::string(key) + "`: " + reason;
}

// ---- Arguments ----

namespace {

// Builds the argument tree from the parser's events in one pass. The ordered
// JSON type looks every new key up among the earlier ones (quadratic in the
// number of keys), so keys are appended directly and checked for duplicates
// through a hash set per open object. A key given twice marks the argument
// that holds it; its second value is kept beside the first but never read,
// because that argument is refused as a whole.
class ArgumentBuilder {
 public:
  ArgumentBuilder(Json& root, std::map<std::string, std::string, std::less<>>& defects, const ArgumentLimits& limits)
      : root_(root), defects_(defects), limits_(limits) {}

  const std::string& refusal() const { return refusal_; }

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return add(Json(v)); }
  bool string(std::string& v) { return add(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return add(Json(std::move(v))); }

  bool start_object(std::size_t) {
    Json* made = open(Json::object());
    if (made == nullptr) return false;
    // The stored pointer stays valid while the container is open: its parent gets no further
    // elements until it is closed, so the parent's storage does not move.
    scopes_.push_back(Scope{made, std::unordered_set<std::string>{}, true});
    return true;
  }
  bool end_object() {
    scopes_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    Json* made = open(Json::array());
    if (made == nullptr) return false;
    scopes_.push_back(Scope{made, {}, false});
    return true;
  }
  bool end_array() {
    scopes_.pop_back();
    return true;
  }

  bool key(std::string& k) {
    Scope& scope = scopes_.back();
    if (scope.keys.size() >= limits_.max_keys_per_object)
      return refuse("한 객체의 키가 너무 많습니다 (최대 " + std::to_string(limits_.max_keys_per_object) + "개)");
    // One open scope means the key names an argument itself; deeper keys belong to the argument in
    // current_top_.
    const bool top = scopes_.size() == 1;
    const bool fresh = scope.keys.insert(k).second;
    if (top) current_top_ = k;
    // try_emplace keeps the first defect per argument. For {"student":{"name":"A","name":"B"}} the
    // entry is student with "duplicate field `name`"; parsing goes on, so the other arguments stay
    // usable.
    if (!fresh) defects_.try_emplace(current_top_, (top ? "duplicate key `" : "duplicate field `") + k + "`");
    pending_key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (refusal_.empty()) refusal_ = e.what();
    return false;
  }

 private:
  struct Scope {
    Json* value;
    std::unordered_set<std::string> keys;
    bool object;
  };

  bool refuse(std::string reason) {
    refusal_ = std::move(reason);
    return false;
  }

  // Places a value into the innermost open container (or as the root); the
  // place, or nullptr when a bound is passed.
  Json* place(Json&& value) {
    // Counts containers as well as scalars, but not keys: {"ids":[1,2]} makes four values, the
    // object, the array and two numbers.
    if (++values_ > limits_.max_values)
      return refuse("인자의 값이 너무 많습니다 (최대 " + std::to_string(limits_.max_values) + "개)"), nullptr;
    if (scopes_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Scope& scope = scopes_.back();
    if (scope.object) {
      // Appended without the ordered map's linear search for an equal key.
      auto& entries = static_cast<Json::object_t::Container&>(scope.value->get_ref<Json::object_t&>());
      // For a nested container the key is used up here, before the inner keys overwrite
      // pending_key_.
      entries.emplace_back(std::move(pending_key_), std::move(value));
      return &entries.back().second;
    }
    auto& elements = scope.value->get_ref<Json::array_t&>();
    elements.push_back(std::move(value));
    return &elements.back();
  }

  bool add(Json&& value) { return place(std::move(value)) != nullptr; }

  Json* open(Json&& container) {
    // The root counts as a level: with a limit of 2, {"a":[1]} passes and {"a":[[1]]} is refused.
    if (scopes_.size() >= limits_.max_depth)
      return refuse("인자가 너무 깊게 중첩되어 있습니다 (최대 " + std::to_string(limits_.max_depth) + "단계)"), nullptr;
    return place(std::move(container));
  }

  Json& root_;
  std::map<std::string, std::string, std::less<>>& defects_;
  const ArgumentLimits& limits_;
  std::vector<Scope> scopes_;
  std::string pending_key_;
  std::string current_top_;
  std::string refusal_;
  std::size_t values_ = 0;
};

}  // namespace

Read<Arguments> Arguments::parse(std::string_view text, const ArgumentLimits& limits) {
  Arguments args;
  if (text.size() > limits.max_bytes) {
    return std::unexpected("인자가 너무 큽니다: " + std::to_string(text.size()) + "바이트 (최대 " +
                           std::to_string(limits.max_bytes) + "바이트)");
  }
  // Empty or blank text stands for no arguments at all, which lets commands that take none be
  // called without a JSON object.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    args.object_ = Json::object();
    return args;
  }
  ArgumentBuilder builder(args.object_, args.defects_, limits);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &builder);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!parsed) {
    args.defects_.clear();
    return std::unexpected(builder.refusal().empty() ? std::string("unreadable argument text") : builder.refusal());
  }
  // Valid JSON such as [1] can still fail here, because arguments are looked up by name.
  if (!args.object_.is_object()) return std::unexpected(invalid_type(args.object_, "a map of arguments"));
  return args;
}

// A key given twice has two entries and this finds the first one, so check defect() for the key
// before using the value.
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

// ---- The refusal in the page's words ----

namespace {

// s changes only on a match, so a failed test leaves it ready for the next prefix.
bool take_prefix(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// "`name`" at the start of s (the backticks removed); s moves past it.
std::optional<std::string> take_quoted(std::string_view& s) {
  // Without a closing backtick the opening one is already gone from s, so after nullopt a caller
  // must reset s or give up.
  if (!take_prefix(s, "`")) return std::nullopt;
  const auto end = s.find('`');
  if (end == std::string_view::npos) return std::nullopt;
  std::string name(s.substr(0, end));
  s.remove_prefix(end + 1);
  return name;
}

// `5` as 5.
std::string unquoted(std::string_view s) {
  // The length test keeps a lone backtick from matching as both ends, where size() - 2 would wrap
  // around.
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// What describe_json and the expectations name, in Korean.
std::string korean_kind(std::string_view what) {
  if (what == "null") return "빈 값(null)";
  if (what == "sequence" || what == "a sequence") return "목록";
  if (what == "map") return "객체";
  if (what == "a map of arguments") return "인자 객체";
  if (what == "boolean" || what == "a boolean") return "참/거짓 값";
  if (what == "a string") return "문자열";
  if (what == "i32" || what == "i64") return "정수";
  if (what == "f64") return "숫자";
  if (what.starts_with("struct ")) return "레코드";
  std::string_view rest = what;
  if (take_prefix(rest, "integer ")) return "정수 " + unquoted(rest);
  if (take_prefix(rest, "floating point ")) return "소수 " + unquoted(rest);
  if (take_prefix(rest, "string ")) return "문자열 " + std::string(rest);
  if (what == "value") return "값";
  return std::string(what);
}

// Strips one layer per call and recurses on the rest. "field `student`: field `name`: invalid
// type: null, expected a string" loses both field layers first, then korean_kind words the two
// kinds. A text that fits no pattern is returned unchanged.
std::string korean_reason(std::string_view r) {
  std::string_view s = r;
  if (take_prefix(s, "field ")) {
    if (auto name = take_quoted(s); name && take_prefix(s, ": ")) return "항목 " + *name + ": " + korean_reason(s);
  }
  // The attempt above may have consumed part of s before a later step failed, so each new attempt
  // starts again from r.
  s = r;
  if (take_prefix(s, "element ")) {
    const auto colon = s.find(": ");
    if (colon != std::string_view::npos) {
      const std::string index(s.substr(0, colon));
      const bool digits = !index.empty() && index.find_first_not_of("0123456789") == std::string::npos;
      // Indexes count from 0 in the refusal and from 1 on the page: element 0 becomes the 1번째
      // value.
      return "목록의 " + (digits ? std::to_string(std::stoull(index) + 1) : index) + "번째 값: " +
             korean_reason(s.substr(colon + 2));
    }
  }
  s = r;
  if (take_prefix(s, "missing field ")) {
    if (auto name = take_quoted(s)) return "항목 " + *name + " 값이 없습니다";
  }
  s = r;
  if (take_prefix(s, "duplicate key ") || take_prefix(s, "duplicate field ")) {
    if (auto name = take_quoted(s)) return "같은 이름(" + *name + ")이 두 번 들어 있습니다";
  }
  s = r;
  if (take_prefix(s, "command ")) {
    const auto at = s.find(" missing required key ");
    if (at != std::string_view::npos) return "꼭 필요한 값이 없습니다";
  }
  s = r;
  if (take_prefix(s, "invalid type: ")) {
    // The search runs from the end because a received string is quoted in the text and may itself
    // contain ", expected "; 11 is the length of that separator.
    const auto at = s.rfind(", expected ");
    if (at != std::string_view::npos) {
      return korean_kind(s.substr(at + 11)) + " 형식이어야 합니다 (받은 값: " + korean_kind(s.substr(0, at)) + ")";
    }
  }
  s = r;
  if (take_prefix(s, "invalid value: ")) {
    const auto at = s.rfind(", expected ");
    if (at != std::string_view::npos) {
      return "허용 범위를 벗어난 값입니다 (받은 값: " + korean_kind(s.substr(0, at)) + ")";
    }
  }
  s = r;
  if (take_prefix(s, "invalid length ")) {
    const auto at = s.find(", expected ");
    const auto with = s.rfind(" with ");
    if (at != std::string_view::npos && with != std::string_view::npos && with > at) {
      // 6 is the length of " with "; for "1, expected struct UploadUpdate with 2 elements" the
      // counts cut out are 1 and 2.
      const std::string_view count = s.substr(with + 6);
      const auto sp = count.find(' ');
      return "값이 " + std::string(s.substr(0, at)) + "개입니다 (" + std::string(count.substr(0, sp)) + "개여야 합니다)";
    }
  }
  if (r.find("[json.exception.") != std::string_view::npos || r == "unreadable argument text") {
    return "JSON 텍스트로 읽을 수 없습니다";
  }
  // The bounds and the readers' own checks already speak Korean.
  return std::string(r);
}

}  // namespace

// Expects "invalid args `key` for command `name`: reason", where the key part may be absent. Any
// other text gives nullopt, so the caller can tell it was not an argument refusal. The command
// name must be there but is dropped from the result.
std::optional<std::string> page_refusal_text(std::string_view refusal) {
  std::string_view s = refusal;
  if (!take_prefix(s, "invalid args ")) return std::nullopt;
  std::optional<std::string> key;
  if (s.starts_with("`")) {
    key = take_quoted(s);
    if (!key || !take_prefix(s, " ")) return std::nullopt;
  }
  if (!take_prefix(s, "for command ") || !take_quoted(s) || !take_prefix(s, ": ")) return std::nullopt;
  const std::string reason = korean_reason(s);
  if (!key || *key == "?") return "명령 인자를 읽을 수 없습니다: " + reason;
  return "인자 '" + *key + "' 값을 읽을 수 없습니다: " + reason;
}

// Hands the value over as a copy, whatever its kind; the reader itself refuses nothing.
Arg<Json> Call::arg_value(std::string_view key) const {
  return arg(key, [](const Json& v) -> Read<Json> { return v; });
}

}  // namespace corvilex::host::dispatch
