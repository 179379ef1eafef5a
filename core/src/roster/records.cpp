#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "corvilex/roster.hpp"
#include "corvilex/text.hpp"

namespace corvilex {

// ---- Id lists ----

namespace {

// Collects a top-level array of 32-bit integers; refuses everything else, so
// a parse stops at the first thing that is not part of an id list.
class IdListSink final : public nlohmann::json_sax<nlohmann::json> {
 public:
  IdList ids;

  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t v) override {
    if (!in_array_ || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      return false;
    ids.push_back(static_cast<std::int32_t>(v));
    return true;
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (!in_array_ || v > static_cast<number_unsigned_t>(std::numeric_limits<std::int32_t>::max())) return false;
    ids.push_back(static_cast<std::int32_t>(v));
    return true;
  }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool string(string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return false; }
  bool key(string_t&) override { return false; }
  bool end_object() override { return false; }
  bool start_array(std::size_t) override {
    if (in_array_ || done_) return false;
    in_array_ = true;
    return true;
  }
  bool end_array() override {
    in_array_ = false;
    done_ = true;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool in_array_ = false;
  bool done_ = false;
};

}  // namespace

std::optional<IdList> parse_id_list(std::string_view text) {
  IdListSink sink;
  // Strict: the array must be the whole text (white space aside). A refusal
  // by the sink or a syntax error ends the parse with false; nothing throws.
  // Numbers with a fraction or exponent arrive as floats and are refused even
  // when whole.
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &sink)) return std::nullopt;
  return std::move(sink.ids);
}

std::string id_list_json(const IdList& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(ids[i]);
  }
  out += ']';
  return out;
}

IdList remove_id(const IdList& ids, std::int32_t id) {
  IdList out;
  out.reserve(ids.size());
  std::copy_if(ids.begin(), ids.end(), std::back_inserter(out), [id](std::int32_t v) { return v != id; });
  return out;
}

bool contains_id(const IdList& ids, std::int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// ---- Student records ----

Student student_from_upsert(std::int32_t id, std::int32_t school_year, std::int32_t grade,
                            const StudentUpsert& u, const std::string& now) {
  Student s;
  s.id = id;
  s.school_year = school_year;
  s.grade = grade;
#define CORVILEX_COPY(type, field, key) s.field = u.field;
  CORVILEX_STUDENT_UPSERT_FIELDS(CORVILEX_COPY)
#undef CORVILEX_COPY
  if (s.score_total && !std::isfinite(*s.score_total)) s.score_total.reset();
  s.created_at = now;
  s.updated_at = now;
  return s;
}

Status validate_student(const StudentUpsert& s) {
  // Only the emptiness test trims; the name is stored exactly as sent.
  if (text::trim_white_space(s.name).empty()) return fail(ErrorKind::Validation, kNameRequiredMessage);
  if (s.gender != "M" && s.gender != "F") return fail(ErrorKind::Validation, kGenderMessage);
  auto level_ok = [](std::int32_t v) { return v >= 0 && v <= 3; };
  if (!level_ok(s.guide_score) || !level_ok(s.study_score)) return fail(ErrorKind::Validation, kLevelMessage);
  if (s.transfer_type &&
      std::find(kTransferTypes.begin(), kTransferTypes.end(), *s.transfer_type) == kTransferTypes.end())
    return fail(ErrorKind::Validation, kTransferTypeMessage);
  std::optional<PlatformError> too_long;
  auto check = [&](const auto& value, std::string_view label, std::size_t max_chars) {
    if (too_long) return;
    std::string_view v;
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
      v = value;
    } else {
      if (!value) return;
      v = *value;
    }
    // Bytes bound characters from above: most texts need no count.
    if (v.size() <= max_chars) return;
    if (const std::size_t n = text::char_count(v); n > max_chars)
      too_long = PlatformError{text_too_long_message(label, n, max_chars), ErrorKind::Validation};
  };
#define CORVILEX_CHECK_LIMIT(field, key, label, max) check(s.field, label, max);
  CORVILEX_STUDENT_TEXT_LIMITS(CORVILEX_CHECK_LIMIT)
#undef CORVILEX_CHECK_LIMIT
  if (too_long) return std::unexpected(std::move(*too_long));
  return {};
}

std::string text_too_long_message(std::string_view label, std::size_t chars, std::size_t max_chars) {
  auto grouped = [](std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    return out;
  };
  return std::string(label) + " 칸이 너무 깁니다 (" + grouped(chars) + "자) — " + grouped(max_chars) +
         "자 이내로 줄여 주세요";
}

}  // namespace corvilex
