// The student record of a roster in its two shapes (as stored and listed, and
// as sent for writing), the id lists that hold twins, requests and group
// members, and the rules every student write passes first.
#pragma once

#include <array>
#include <cstddef>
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

// ---- The field table ----
//
// Every field of the student record once, in record order, as
// X(type, field, key): the C++ type, the member and `student` column name,
// and the record key. The structs below, the column lists, statement binders
// and row reader of the roster storage, and the host's record writer and
// reader are all expanded from it, so the order of columns, bound values and
// keys is this order everywhere. The C++ type says how a field is stored and
// carried: optional values are NULL / null when absent; an id list is stored
// as its compact JSON text; a flag as 0 or 1; a score that is not a finite
// number reads and is written out as absent.

// The written fields: everything but the id, the scope and the two times.
#define CORVILEX_STUDENT_UPSERT_FIELDS(X)                            \
  X(std::optional<std::int32_t>, prev_class_no, "prevClassNo")       \
  X(std::optional<std::int32_t>, prev_class_order, "prevClassOrder") \
  X(std::string, name, "name")                                       \
  X(std::string, gender, "gender")                                   \
  X(std::optional<double>, score_total, "scoreTotal")                \
  X(std::optional<std::string>, birth_date, "birthDate")             \
  X(std::optional<std::string>, address, "address")                  \
  X(std::optional<std::string>, phone, "phone")                      \
  X(std::optional<std::string>, prev_school, "prevSchool")           \
  X(std::optional<std::string>, eng_name, "engName")                 \
  X(std::optional<std::string>, eng_level, "engLevel")               \
  X(std::optional<std::string>, viet_level, "vietLevel")             \
  X(std::optional<std::string>, student_no, "studentNo")             \
  X(std::optional<std::string>, prev_class_name, "prevClassName")    \
  X(IdList, twin_ids, "twinIds")                                     \
  X(IdList, same_ban_ids, "sameBanIds")                              \
  X(IdList, diff_ban_ids, "diffBanIds")                              \
  X(std::int32_t, guide_score, "guideScore")                         \
  X(std::optional<std::string>, guide_note, "guideNote")             \
  X(std::int32_t, study_score, "studyScore")                         \
  X(std::optional<std::string>, study_note, "studyNote")             \
  X(bool, special_edu, "specialEdu")                                 \
  X(std::optional<std::string>, special_note, "specialNote")         \
  X(std::optional<std::string>, transfer_type, "transferType")       \
  X(bool, multi_culture, "multiCulture")                             \
  X(bool, other_flag, "otherFlag")                                   \
  X(bool, welfare, "welfare")                                        \
  X(bool, teacher_child, "teacherChild")                             \
  X(std::optional<std::string>, notes, "notes")                      \
  X(bool, confirmed, "confirmed")                                    \
  X(bool, excluded, "excluded")

// The whole stored record: the id and scope, the written fields, both times.
#define CORVILEX_STUDENT_FIELDS(X)           \
  X(std::int32_t, id, "id")                  \
  X(std::int32_t, school_year, "schoolYear") \
  X(std::int32_t, grade, "grade")            \
  CORVILEX_STUDENT_UPSERT_FIELDS(X)          \
  X(std::string, created_at, "createdAt")    \
  X(std::string, updated_at, "updatedAt")

// ---- Text limits ----
//
// The longest text each free-text field may hold, in characters (Unicode
// scalar values), as X(field, key, label, max): far above anything a real
// roster holds (a name of a hundred characters, a note of two thousand), and
// low enough that one record stays small on the wire, in the database and in
// the reports. The import of roster workbooks checks the same numbers before
// it previews anything (the page's table is compared with this one by a
// test), and every student write checks them again. The gender and the
// transfer type are held to fixed values by their own rules.
#define CORVILEX_STUDENT_TEXT_LIMITS(X)                  \
  X(name, "name", "성명", 100)                           \
  X(birth_date, "birthDate", "생년월일", 40)             \
  X(address, "address", "주소", 500)                     \
  X(phone, "phone", "연락처", 100)                       \
  X(prev_school, "prevSchool", "출신학교", 100)          \
  X(eng_name, "engName", "영문 성명", 200)               \
  X(eng_level, "engLevel", "영어반 레벨", 50)            \
  X(viet_level, "vietLevel", "베트남어반 레벨", 50)      \
  X(student_no, "studentNo", "학번", 50)                 \
  X(prev_class_name, "prevClassName", "현재 반", 50)     \
  X(guide_note, "guideNote", "균등1 참고사항", 2000)     \
  X(study_note, "studyNote", "균등2 참고사항", 2000)     \
  X(special_note, "specialNote", "균등3 참고사항", 2000) \
  X(notes, "notes", "비고", 2000)

#define CORVILEX_STUDENT_MEMBER(type, field, key) type field{};

// A student as sent for adding, changing and replacing: the listed record
// without id, school year, grade and the two times.
struct StudentUpsert {
  CORVILEX_STUDENT_UPSERT_FIELDS(CORVILEX_STUDENT_MEMBER)

  bool operator==(const StudentUpsert&) const = default;
};

// One stored student.
struct Student {
  CORVILEX_STUDENT_FIELDS(CORVILEX_STUDENT_MEMBER)

  bool operator==(const Student&) const = default;
};

#undef CORVILEX_STUDENT_MEMBER

#define CORVILEX_STUDENT_COUNT(type, field, key) +1
inline constexpr std::size_t kStudentUpsertFieldCount = 0 CORVILEX_STUDENT_UPSERT_FIELDS(CORVILEX_STUDENT_COUNT);
inline constexpr std::size_t kStudentFieldCount = 0 CORVILEX_STUDENT_FIELDS(CORVILEX_STUDENT_COUNT);
#undef CORVILEX_STUDENT_COUNT

namespace detail {
template <class T>
inline constexpr bool kIsTextField = false;
template <>
inline constexpr bool kIsTextField<std::string> = true;
template <>
inline constexpr bool kIsTextField<std::optional<std::string>> = true;
}  // namespace detail

#define CORVILEX_STUDENT_TEXT_COUNT(type, field, key) +(detail::kIsTextField<type> ? 1 : 0)
#define CORVILEX_STUDENT_LIMIT_COUNT(field, key, label, max) +1
// Every text field has a limit, but the two held to fixed values.
static_assert(0 CORVILEX_STUDENT_UPSERT_FIELDS(CORVILEX_STUDENT_TEXT_COUNT) ==
              2 + 0 CORVILEX_STUDENT_TEXT_LIMITS(CORVILEX_STUDENT_LIMIT_COUNT));
#undef CORVILEX_STUDENT_TEXT_COUNT
#undef CORVILEX_STUDENT_LIMIT_COUNT

// One text limit: the record key, the field's name on screen, the most characters.
struct TextLimit {
  std::string_view key;
  std::string_view label;
  std::size_t max_chars;
};
#define CORVILEX_STUDENT_LIMIT_ENTRY(field, key, label, max) TextLimit{key, label, max},
inline constexpr TextLimit kStudentTextLimits[] = {CORVILEX_STUDENT_TEXT_LIMITS(CORVILEX_STUDENT_LIMIT_ENTRY)};
#undef CORVILEX_STUDENT_LIMIT_ENTRY

// "주소 칸이 너무 깁니다 (1,234자) — 500자 이내로 줄여 주세요".
std::string text_too_long_message(std::string_view label, std::size_t chars, std::size_t max_chars);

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
//   4. a transfer type other than those of kTransferTypes (an empty text too);
//   5. a text longer than its limit (the first in the limits' order).
// No other field is checked: id lists may name any ids.
Status validate_student(const StudentUpsert& student);

}  // namespace corvilex
