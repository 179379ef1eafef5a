// A roster upload written whole: every change an uploaded roster makes to one
// school year and grade (students updated, deleted and added, the automatic
// groups, the interface entries) in one transaction, so that an upload that
// stops for any reason (a refusal, a failing disk, the computer switched off)
// leaves the roster exactly as it was before.
//
// The page works the plan out from the workbook and the stored roster. New
// students have no ids yet: the plan names each by a reference number of its
// own (`ref`), which may stand in any id list of the plan (requests, twins,
// group members) and is replaced there by the student's new id. References
// must be distinct and must not be the id of any stored student.
#pragma once

#include <cstdint>
#include <vector>

#include "corvilex/error.hpp"
#include "corvilex/kv.hpp"
#include "corvilex/roster.hpp"
#include "corvilex/roster_groups.hpp"

namespace corvilex {

struct Platform;

struct UploadUpdate {
  std::int32_t id = 0;
  StudentUpsert student;
};

struct UploadAddition {
  std::int32_t ref = 0;
  StudentUpsert student;
};

struct UploadGroupUpdate {
  std::int32_t id = 0;
  BanGroupUpsert group;
};

struct UploadPlan {
  std::vector<UploadUpdate> updates;
  std::vector<std::int32_t> deletions;
  std::vector<UploadAddition> additions;
  std::vector<std::int32_t> group_deletions;
  std::vector<UploadGroupUpdate> group_updates;
  std::vector<BanGroupUpsert> group_creations;
  std::vector<KvEntry> entries;
};

struct UploadResult {
  std::int32_t inserted = 0;
  std::int32_t updated = 0;
  std::int32_t deleted = 0;

  bool operator==(const UploadResult&) const = default;
};

inline constexpr char kUploadStaleMessage[] = "명단이 그 사이 바뀌었습니다 — 파일을 다시 골라 올려 주세요";
inline constexpr char kUploadPlanMessage[] = "업로드 내용이 맞지 않습니다 — 파일을 다시 골라 올려 주세요";

// Checks the whole plan first: every student and group by its rules (a
// refused student is named: "3-12 김하나: <rule's message>"), the entry keys,
// and the plan's shape (an id updated or deleted twice, or both, a reference
// used twice: Validation kUploadPlanMessage). Then, in one transaction:
//   1. the deleted students' ids leave every id list of every student and
//      group (any school year and grade), and their rows go;
//   2. the added students are inserted in plan order, then their id lists
//      are set with references replaced by new ids;
//   3. the updated students are rewritten (lists likewise);
//   4. groups are deleted, updated and created in that order, with the same
//      code rule as the group commands;
//   5. the entries are stored.
// An updated or deleted student, or a changed group, that is not of the
// school year and grade (or no longer exists): NotFound kUploadStaleMessage;
// a reference that is a stored id: Validation kUploadPlanMessage. Any failure
// rolls everything back. After the commit the audit rows are written in one
// batch: DELETE, CREATE (with the name) and UPDATE student per row, DELETE,
// UPDATE and CREATE group, UPDATE ui_kv "{n}건" for the entries, and UPLOAD
// student "<year>/<grade>" "inserted <i>, updated <u>, deleted <d>".
Result<UploadResult> apply_upload_plan(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                       const UploadPlan& plan);

}  // namespace corvilex
