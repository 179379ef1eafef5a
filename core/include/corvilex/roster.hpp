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
