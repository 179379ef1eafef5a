// The student record of a roster in its two shapes (as stored and listed, and
// as sent for writing), the id lists that hold twins, requests and group
// members, and the rules every student write passes first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/error.hpp"

namespace corvilex {

// ---- Id lists ----

// Student ids in the order given; nothing sorts them or removes repeats.
using IdList = std::vector<std::int32_t>;

// The strict reader: a JSON array of integers that each fit 32 bits, white
// space allowed around brackets, commas and numbers. Anything else (not an
// array, a fraction, a string, null, a nested array, an integer out of range,
// text after the closing bracket) gives nothing; callers decide what that means.
std::optional<IdList> parse_id_list(std::string_view text);
// The compact stored text: "[3,-1,3]", "[]" when empty, no white space.
std::string id_list_json(const IdList& ids);
// The list without every occurrence of `id`, the others in their order.
IdList remove_id(const IdList& ids, std::int32_t id);
bool contains_id(const IdList& ids, std::int32_t id);

// ---- Student records ----

// The transfer statuses a student may carry (absent: not applicable).
inline constexpr std::array<std::string_view, 4> kTransferTypes{"전출예정", "전출", "정원외", "기타"};

// A student as sent for adding, changing and replacing: the listed record
// without id, school year, grade and the two times. Fields in their fixed order.
struct StudentUpsert {
  std::optional<std::int32_t> prev_class_no;
  std::optional<std::int32_t> prev_class_order;
  std::string name;
  std::string gender;
  std::optional<double> score_total;
  std::optional<std::string> birth_date;
  std::optional<std::string> address;
  std::optional<std::string> phone;
  std::optional<std::string> prev_school;
  std::optional<std::string> eng_name;
  std::optional<std::string> eng_level;
  std::optional<std::string> viet_level;
  std::optional<std::string> student_no;
  std::optional<std::string> prev_class_name;
  IdList twin_ids;
  IdList same_ban_ids;
  IdList diff_ban_ids;
  std::int32_t guide_score = 0;
  std::optional<std::string> guide_note;
  std::int32_t study_score = 0;
  std::optional<std::string> study_note;
  bool special_edu = false;
  std::optional<std::string> special_note;
  std::optional<std::string> transfer_type;
  bool multi_culture = false;
  bool other_flag = false;
  bool welfare = false;
  bool teacher_child = false;
  std::optional<std::string> notes;
  bool confirmed = false;
  bool excluded = false;

  bool operator==(const StudentUpsert&) const = default;
};

// One stored student, fields in the order of its 36 record keys.
struct Student {
  std::int32_t id = 0;
  std::int32_t school_year = 0;
  std::int32_t grade = 0;
  std::optional<std::int32_t> prev_class_no;
  std::optional<std::int32_t> prev_class_order;
  std::string name;
  std::string gender;
  std::optional<double> score_total;  // absent when NULL or not a finite number
  std::optional<std::string> birth_date;
  std::optional<std::string> address;
  std::optional<std::string> phone;
  std::optional<std::string> prev_school;
  std::optional<std::string> eng_name;
  std::optional<std::string> eng_level;
  std::optional<std::string> viet_level;
  std::optional<std::string> student_no;
  std::optional<std::string> prev_class_name;
  IdList twin_ids;
  IdList same_ban_ids;
  IdList diff_ban_ids;
  std::int32_t guide_score = 0;
  std::optional<std::string> guide_note;
  std::int32_t study_score = 0;
  std::optional<std::string> study_note;
  bool special_edu = false;
  std::optional<std::string> special_note;
  std::optional<std::string> transfer_type;
  bool multi_culture = false;
  bool other_flag = false;
  bool welfare = false;
  bool teacher_child = false;
  std::optional<std::string> notes;
  bool confirmed = false;
  bool excluded = false;
  std::string created_at;
  std::string updated_at;

  bool operator==(const Student&) const = default;
};

// The record a student was written with, as it reads back: `id`, scope and
// both times given; a score that is not a finite number reads as absent.
Student student_from_upsert(std::int32_t id, std::int32_t school_year, std::int32_t grade,
                            const StudentUpsert& upsert, const std::string& now);

inline constexpr char kNameRequiredMessage[] = "성명은 필수입니다";
inline constexpr char kGenderMessage[] = "성별은 M 또는 F";
inline constexpr char kLevelMessage[] = "생활지도·학습지도 점수는 0(없음)~3(고)";
inline constexpr char kTransferTypeMessage[] = "전출 구분은 전출예정 · 전출 · 정원외 · 기타 중 하나";

// The rules in order; the first that fails is answered as Validation:
//   1. the name without white space at either end (Unicode, U+3000 included)
//      is empty; the name itself is stored as sent;
//   2. the gender is not exactly "M" or "F";
//   3. guideScore or studyScore is outside 0..3;
//   4. a transfer type other than those of kTransferTypes (an empty text too).
// No other field is checked: id lists may name any ids.
Status validate_student(const StudentUpsert& student);

}  // namespace corvilex
