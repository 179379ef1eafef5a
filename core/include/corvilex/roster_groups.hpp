// Non-overlap groups: named sets of students of one school year and grade who
// are to be spread over different classes, stored in the table `ban_group`.
// The automatic attribute and level groups live in the same table; which
// groups are automatic is the user interface's business (from the code alone).
//
// Callers hold the platform lock and have applied the command's guards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/stored.hpp"
#include "corvilex/roster.hpp"

namespace corvilex {

struct Platform;

inline constexpr char kGroupCodeRequiredMessage[] = "그룹ID는 필수입니다";
inline constexpr char kGroupTooSmallMessage[] = "비중복 그룹은 대상 학생이 2명 이상이어야 합니다";
inline constexpr char kGroupCodeTakenMessage[] = "이미 있는 그룹ID입니다";
inline constexpr char kGroupNotFoundMessage[] = "그룹 없음";

// A group as listed (the creation time is never sent out).
struct BanGroup {
  std::int32_t id = 0;
  std::int32_t school_year = 0;
  std::int32_t grade = 0;
  std::string group_code;
  std::optional<std::string> description;
  IdList member_ids;  // an unreadable stored list reads as empty
  std::string updated_at;

  bool operator==(const BanGroup&) const = default;
};

// A group as sent for creating and changing.
struct BanGroupUpsert {
  std::string group_code;
  std::optional<std::string> description;
  IdList member_ids;

  bool operator==(const BanGroupUpsert&) const = default;
};

// In order: the code without white space at either end is empty; the members
// are exactly one id (none, or two and more, pass). Members are not checked
// against the students: repeats and unknown ids are stored as sent.
Status validate_group(const BanGroupUpsert& group);

// Whether another group of the school year and grade (not `own_id`) has
// exactly this code.
Result<bool> group_code_taken(db::Db& conn, std::int32_t school_year, std::int32_t grade, std::string_view code,
                              std::optional<std::int32_t> own_id);
Result<std::optional<BanGroup>> load_group(db::Db& conn, std::int32_t id);
// The groups of a school year and grade by code (byte order).
Result<std::vector<BanGroup>> list_groups(db::Db& conn, std::int32_t school_year, std::int32_t grade);

// Validates, refuses a code taken in the grade, inserts with the trimmed code,
// audits CREATE and answers the group as written and as read back.
Result<Stored<BanGroup>> create_group(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                      const BanGroupUpsert& group);
// Validates (before looking the id up: NotFound "그룹 없음"), refuses a code
// taken by another group of the group's own grade, rewrites code, description
// and members, audits UPDATE and answers the group as written and as read
// back. The group keeps its school year and grade.
Result<Stored<BanGroup>> update_group(Platform& platform, std::int32_t id, const BanGroupUpsert& group);
// Deletes the group; NotFound "그룹 없음" without an audit row when none.
Status delete_group(Platform& platform, std::int32_t id);

// Part of deleting a student: removes every occurrence of `id` from the member
// lists of all groups, of any school year and grade, stamping each changed
// group with the update time. Groups may be left with one member or none; a
// list that cannot be read, or that does not hold the id, is not written.
Status remove_member_from_groups(db::Db& conn, std::int32_t id);

}  // namespace corvilex
