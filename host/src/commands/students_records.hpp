// The roster records on the wire: `Student` and `BanGroup` as the host writes
// them (keys in their fixed order; the page compares JSON texts), and the
// readers of `StudentUpsert` and `BanGroupUpsert` arguments.
#pragma once

#include <array>
#include <string_view>

#include "corvilex/roster.hpp"
#include "corvilex/roster_groups.hpp"
#include "corvilex/roster_upload.hpp"
#include "dispatch/args.hpp"
#include "dispatch/json.hpp"
#include "dispatch/json_text.hpp"

namespace corvilex::host::commands {

// The keys of StudentUpsert, in record order (also the array form's order).
#define CORVILEX_STUDENT_KEY(type, field, key) std::string_view(key),
inline constexpr std::array<std::string_view, kStudentUpsertFieldCount> kStudentUpsertKeys{
    CORVILEX_STUDENT_UPSERT_FIELDS(CORVILEX_STUDENT_KEY)};
#undef CORVILEX_STUDENT_KEY

inline constexpr std::array<std::string_view, 3> kGroupUpsertKeys{"groupCode", "description", "memberIds"};

// The keys of a Student in record order, every one present (absent values are null; a
// score that is not a finite number is null).
dispatch::Json student_json(const Student& s);
// The same record written straight as JSON text (the same bytes as student_json's dump).
void write_student(dispatch::JsonText& w, const Student& s);
// {id, schoolYear, grade, groupCode, description, memberIds, updatedAt}.
dispatch::Json group_json(const BanGroup& g);
// The same record written straight as JSON text.
void write_group(dispatch::JsonText& w, const BanGroup& g);
dispatch::Json id_list_to_json(const IdList& ids);

// Required keys must be present with their kind (null refused): name, gender,
// the three id lists, both levels and the seven flags. The other keys may be
// missing or null. Integers refuse fractions and values outside 32 bits,
// flags refuse 0 and 1, texts refuse numbers. Unknown keys are ignored.
dispatch::Read<StudentUpsert> read_student_upsert(const dispatch::Json& value);
dispatch::Read<std::vector<StudentUpsert>> read_student_upserts(const dispatch::Json& value);
// groupCode and memberIds required; description may be missing or null.
dispatch::Read<BanGroupUpsert> read_group_upsert(const dispatch::Json& value);
// {updates: [{id, student}], deletions: [id], additions: [{ref, student}],
// groupDeletions: [id], groupUpdates: [{id, group}], groupCreations: [group],
// entries: [{key, value}]}; every key required (lists may be empty).
dispatch::Read<UploadPlan> read_upload_plan(const dispatch::Json& value);

}  // namespace corvilex::host::commands
