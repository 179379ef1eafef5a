/*
 * Applies an upload plan to the students, groups and stored entries of one school year and grade,
 * so that either the whole plan is stored or none of it. The plan is first checked on its own,
 * then its ids are compared with the database inside the transaction, and only then do writes
 * begin. Deletions come first, then additions, updates, groups and entries, because later steps
 * use the ids and free codes left by earlier ones. New students are named by temporary references,
 * which a map turns into stored ids as they are inserted. Audit rows are gathered along the way
 * and written after the commit.
 */
#include "corvilex/roster_upload.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "columns.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/log.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/roster_students.hpp"
#include "corvilex/text.hpp"
#include "corvilex/time.hpp"
#include "student_writer.hpp"

namespace corvilex {

namespace {

// The two scope queries give the ids a plan may touch; an id from another year or grade is treated
// like one that no longer exists.
constexpr char kSelectScopeStudentIdsSql[] = "SELECT id FROM student WHERE school_year = ?1 AND grade = ?2 ORDER BY id";
constexpr char kSelectScopeGroupIdsSql[] = "SELECT id FROM ban_group WHERE school_year = ?1 AND grade = ?2 ORDER BY id";
// Unlike the scope queries this has no year or grade filter, so it finds a student stored under
// any of them.
constexpr char kCountStudentSql[] = "SELECT COUNT(*) FROM student WHERE id = ?1";
// Every student and group that names anybody, of any school year and grade:
// one pass for all deleted ids instead of one scan per id.
constexpr char kSelectStudentsWithListsSql[] =
    "SELECT id, twin_ids, same_ban_ids, diff_ban_ids FROM student "
    "WHERE twin_ids <> '[]' OR same_ban_ids <> '[]' OR diff_ban_ids <> '[]' ORDER BY id";
constexpr char kSelectGroupsWithMembersSql[] = "SELECT id, member_ids FROM ban_group WHERE member_ids <> '[]' ORDER BY id";
constexpr char kUpdateGroupMembersSql[] = "UPDATE ban_group SET member_ids = ?2, updated_at = ?3 WHERE id = ?1";
constexpr char kDeleteStudentSql[] = "DELETE FROM student WHERE id = ?1";
constexpr char kDeleteGroupSql[] = "DELETE FROM ban_group WHERE id = ?1";
// The year and grade are not among the updated columns, so an update cannot move a group to
// another scope.
constexpr char kUpdateGroupSql[] =
    "UPDATE ban_group SET group_code = ?2, description = ?3, member_ids = ?4, updated_at = ?5 WHERE id = ?1";
// ?6 is used twice, so a new group starts with equal creation and update times.
constexpr char kInsertGroupSql[] =
    "INSERT INTO ban_group (school_year, grade, group_code, description, member_ids, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)";

using IdSet = std::unordered_set<std::int32_t>;
using RefMap = std::unordered_map<std::int32_t, std::int32_t>;

// "3-12 김하나": how a refused student is named.
std::string student_label(const StudentUpsert& s) {
  // The class name wins over the class number, and a missing part becomes "-". Class number 3 with
  // order 12 gives "3-12", and a student with neither gives "---", each followed by a space and
  // the name. Name and class are cut to 20 characters to keep the message short.
  std::string cls = s.prev_class_name ? *s.prev_class_name
                    : s.prev_class_no ? std::to_string(*s.prev_class_no)
                                      : "-";
  std::string order = s.prev_class_order ? std::to_string(*s.prev_class_order) : "-";
  return text::first_chars(cls, 20) + "-" + order + " " + text::first_chars(s.name, 20);
}

Status check_student(const StudentUpsert& s) {
  // The error kind is passed on unchanged; only the message gains the label, so the user can tell
  // which row of the upload was refused.
  if (auto valid = validate_student(s); !valid)
    return fail(valid.error().kind, student_label(s) + ": " + valid.error().message);
  return {};
}

// Checks the plan without the database, so a malformed plan is refused before a transaction is
// opened. Repeated ids are looked for first, then the content of each row; the first problem found
// ends the check.
Status check_plan(const UploadPlan& plan) {
  // Updates and deletions share one set, so a student may be named once across both. With update 5
  // and deletion 5, the second insert of 5 reports false and the plan is refused.
  IdSet seen;
  auto once = [&](std::int32_t id) { return seen.insert(id).second; };
  for (const UploadUpdate& u : plan.updates)
    if (!once(u.id)) return fail(ErrorKind::Validation, kUploadPlanMessage);
  for (std::int32_t id : plan.deletions)
    if (!once(id)) return fail(ErrorKind::Validation, kUploadPlanMessage);
  // References have a set of their own, since they are temporary names and not stored ids. Each
  // must be unique because it becomes a key of the map from reference to new id.
  IdSet refs;
  for (const UploadAddition& a : plan.additions)
    if (!refs.insert(a.ref).second) return fail(ErrorKind::Validation, kUploadPlanMessage);
  // Group updates and group deletions share a set in the same way as the students: one group
  // cannot be both changed and removed.
  IdSet groups;
  for (const UploadGroupUpdate& g : plan.group_updates)
    if (!groups.insert(g.id).second) return fail(ErrorKind::Validation, kUploadPlanMessage);
  for (std::int32_t id : plan.group_deletions)
    if (!groups.insert(id).second) return fail(ErrorKind::Validation, kUploadPlanMessage);

  for (const UploadUpdate& u : plan.updates)
    if (auto ok = check_student(u.student); !ok) return ok;
  for (const UploadAddition& a : plan.additions)
    if (auto ok = check_student(a.student); !ok) return ok;
  for (const UploadGroupUpdate& g : plan.group_updates)
    if (auto ok = validate_group(g.group); !ok) return ok;
  for (const BanGroupUpsert& g : plan.group_creations)
    if (auto ok = validate_group(g); !ok) return ok;
  return check_ui_keys(plan.entries);
}

// Steps the statement to its end, handing each row to `each` (which may refuse).
template <class Each>
Status each_row(db::Stmt& st, Each&& each) {
  // A step has three outcomes: an error, no further row, or a row for the callback. An error from
  // the callback ends the loop at once and leaves the remaining rows unread.
  for (;;) {
    auto row = st.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    if (Status ok = each(); !ok) return ok;
  }
}

// Runs one of the two scope queries and returns the ids as a set, so each id of the plan can be
// looked up without another query.
Result<IdSet> ids_of(db::Db& conn, const char* sql, std::int32_t school_year, std::int32_t grade) {
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade);
  IdSet out;
  auto read = each_row(*st, [&]() -> Status {
    out.insert(static_cast<std::int32_t>(st->int64(0)));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

// Replaces temporary references by new ids and keeps the order and length of the list. An id
// missing from the map is taken as already stored and passes through: with -1 mapped to 812, [-1,
// 40] becomes [812, 40].
IdList translated(const IdList& ids, const RefMap& refs) {
  IdList out;
  out.reserve(ids.size());
  for (std::int32_t id : ids) {
    auto it = refs.find(id);
    out.push_back(it == refs.end() ? id : it->second);
  }
  return out;
}

// The list without the deleted ids; nothing when it holds none of them or
// cannot be read (an unreadable list is left as stored).
std::optional<IdList> without(const std::optional<std::string>& stored, const IdSet& gone, bool& changed) {
  if (!stored) return std::nullopt;
  auto ids = parse_id_list(*stored);
  if (!ids) return std::nullopt;
  IdList kept;
  kept.reserve(ids->size());
  for (std::int32_t id : *ids)
    if (!gone.contains(id)) kept.push_back(id);
  // Ids are only ever left out, so a shorter list is proof of a change: [3, 7, 9] without 7 has
  // two entries instead of three. The flag is never set back to false, which lets one flag cover
  // several lists of the same row.
  if (kept.size() != ids->size()) changed = true;
  return kept;
}

// Step 1's clean-up: every list of every student and group loses the ids.
Status drop_from_lists(db::Db& conn, const IdSet& gone, const std::string& now) {
  if (gone.empty()) return {};
  struct StudentLists {
    std::int32_t id;
    std::string twins, same, diff;
  };
  // Changed rows are collected first and written after the reading statement has gone out of
  // scope, so the SELECT does not walk a table that is being updated under it.
  std::vector<StudentLists> students;
  {
    auto st = conn.prepare(kSelectStudentsWithListsSql);
    if (!st) return std::unexpected(st.error());
    auto read = each_row(*st, [&]() -> Status {
      auto id = roster_columns::i32(*st, 0);
      if (!id) return std::unexpected(id.error());
      if (gone.contains(*id)) return {};  // deleted itself
      std::string texts[3];
      bool changed = false;
      // Columns 1 to 3 are the three lists, in the order of the SELECT. All three are written back
      // together if any changed, so an untouched or unreadable one must carry its stored text
      // along; a missing one becomes "[]".
      for (int c = 0; c < 3; ++c) {
        auto raw = roster_columns::raw_text(*st, c + 1);
        auto kept = without(raw, gone, changed);
        texts[c] = kept ? id_list_json(*kept) : raw.value_or("[]");
      }
      if (changed) students.push_back({*id, std::move(texts[0]), std::move(texts[1]), std::move(texts[2])});
      return {};
    });
    if (!read) return read;
  }
  if (!students.empty()) {
    // The clean-up keeps the update time: nobody edited these students.
    auto up = conn.prepare("UPDATE student SET twin_ids = ?2, same_ban_ids = ?3, diff_ban_ids = ?4 WHERE id = ?1");
    if (!up) return std::unexpected(up.error());
    for (const StudentLists& s : students) {
      // One prepared statement serves all rows, and it has to be reset after a run before it can
      // take new values.
      up->reset();
      up->bind(1, s.id).bind(2, s.twins).bind(3, s.same).bind(4, s.diff);
      if (auto done = up->run(); !done) return std::unexpected(done.error());
    }
  }

  std::vector<std::pair<std::int32_t, std::string>> groups;
  {
    auto st = conn.prepare(kSelectGroupsWithMembersSql);
    if (!st) return std::unexpected(st.error());
    auto read = each_row(*st, [&]() -> Status {
      auto id = roster_columns::i32(*st, 0);
      if (!id) return std::unexpected(id.error());
      bool changed = false;
      auto kept = without(roster_columns::raw_text(*st, 1), gone, changed);
      // The flag is set only on the path where `without` returns a list, so `kept` holds a value
      // whenever it is read here.
      if (changed) groups.emplace_back(*id, id_list_json(*kept));
      return {};
    });
    if (!read) return read;
  }
  if (!groups.empty()) {
    auto up = conn.prepare(kUpdateGroupMembersSql);
    if (!up) return std::unexpected(up.error());
    for (const auto& [id, members] : groups) {
      up->reset();
      // Groups do take a new update time here, in contrast to the students above.
      up->bind(1, id).bind(2, members).bind(3, now);
      if (auto done = up->run(); !done) return std::unexpected(done.error());
    }
  }
  return {};
}

// An audit row held back until the upload is committed. Action and target are plain pointers, so
// they must point to string literals or other text that outlives the list.
struct AuditRow {
  const char* action;
  const char* target;
  std::optional<std::string> target_id;
  std::optional<std::string> detail;
};

}  // namespace

Result<UploadResult> apply_upload_plan(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                       const UploadPlan& plan) {
  if (auto checked = check_plan(plan); !checked) return std::unexpected(checked.error());
  db::Db& conn = platform.conn;
  // One time is taken for the whole upload, so every row it stamps carries the same value.
  const std::string now = time::now_text();
  UploadResult result;
  std::vector<AuditRow> audit;

  {
    db::Transaction tx(conn);
    if (!tx.begun()) return std::unexpected(tx.begun().error());

    // The stored ids are read inside the transaction, and every update and deletion is compared
    // with them before the first write. An id outside this year and grade means that the plan no
    // longer fits the stored roster, and it is refused as stale.
    auto students = ids_of(conn, kSelectScopeStudentIdsSql, school_year, grade);
    if (!students) return std::unexpected(students.error());
    for (const UploadUpdate& u : plan.updates)
      if (!students->contains(u.id)) return fail(ErrorKind::NotFound, kUploadStaleMessage);
    for (std::int32_t id : plan.deletions)
      if (!students->contains(id)) return fail(ErrorKind::NotFound, kUploadStaleMessage);
    auto groups = ids_of(conn, kSelectScopeGroupIdsSql, school_year, grade);
    if (!groups) return std::unexpected(groups.error());
    for (const UploadGroupUpdate& g : plan.group_updates)
      if (!groups->contains(g.id)) return fail(ErrorKind::NotFound, kUploadStaleMessage);
    for (std::int32_t id : plan.group_deletions)
      if (!groups->contains(id)) return fail(ErrorKind::NotFound, kUploadStaleMessage);
    {
      // A reference that is a stored id would make the lists ambiguous.
      auto st = conn.prepare(kCountStudentSql);
      if (!st) return std::unexpected(st.error());
      for (const UploadAddition& a : plan.additions) {
        st->reset();
        // If reference 812 were also the id of a stored student, 812 in a list could mean either
        // one, and translation would always pick the new student. The whole student table counts,
        // not just this scope.
        st->bind(1, a.ref);
        auto row = st->step();
        if (!row) return std::unexpected(row.error());
        if (*row && st->int64(0) > 0) return fail(ErrorKind::Validation, kUploadPlanMessage);
      }
    }

    // 1. Deletions.
    const IdSet gone(plan.deletions.begin(), plan.deletions.end());
    // The lists are cleaned before the rows go, and before additions and updates write their own
    // lists, so the clean-up sees only what was stored before this upload.
    if (auto cleaned = drop_from_lists(conn, gone, now); !cleaned) return std::unexpected(cleaned.error());
    {
      auto st = conn.prepare(kDeleteStudentSql);
      if (!st) return std::unexpected(st.error());
      for (std::int32_t id : plan.deletions) {
        st->reset();
        if (auto done = st->bind(1, id).run(); !done) return std::unexpected(done.error());
        ++result.deleted;
        audit.push_back({"DELETE", "student", std::to_string(id), std::nullopt});
      }
    }

    // The same writer, prepared once, serves the additions and the updates.
    auto writer = roster_rows::StudentWriter::prepare(conn);
    if (!writer) return std::unexpected(writer.error());

    // 2. Additions: rows first (their lists wait for every new id), then lists.
    RefMap refs;
    const IdList none;
    for (const UploadAddition& a : plan.additions) {
      // Works on a copy with empty lists. If addition -1 names -2 as a twin, -2 has no id yet at
      // this point, and storing the list now would put a temporary reference into the database.
      StudentUpsert row = a.student;
      row.twin_ids.clear();
      row.same_ban_ids.clear();
      row.diff_ban_ids.clear();
      auto id = writer->insert(school_year, grade, row, now);
      if (!id) return std::unexpected(id.error());
      refs.emplace(a.ref, *id);
      ++result.inserted;
      audit.push_back({"CREATE", "student", std::to_string(*id), a.student.name});
    }
    for (const UploadAddition& a : plan.additions) {
      const StudentUpsert& s = a.student;
      // An addition without lists was already complete after its insert, so it needs no second
      // write.
      if (s.twin_ids.empty() && s.same_ban_ids.empty() && s.diff_ban_ids.empty()) continue;
      // The first loop entered every reference into the map or returned early, so `at` finds each
      // one.
      auto set = writer->set_lists(refs.at(a.ref), translated(s.twin_ids, refs), translated(s.same_ban_ids, refs),
                                   translated(s.diff_ban_ids, refs));
      if (!set) return std::unexpected(set.error());
    }

    // 3. Updates.
    for (const UploadUpdate& u : plan.updates) {
      // By now the map is complete, so an existing student's lists may name students added by the
      // same upload.
      StudentUpsert row = u.student;
      row.twin_ids = translated(row.twin_ids, refs);
      row.same_ban_ids = translated(row.same_ban_ids, refs);
      row.diff_ban_ids = translated(row.diff_ban_ids, refs);
      auto changed = writer->update(u.id, row, now);
      if (!changed) return std::unexpected(changed.error());
      // No row changed means that the student is not there to update; returning here undoes the
      // deletions and additions too.
      if (*changed == 0) return fail(ErrorKind::NotFound, kUploadStaleMessage);
      ++result.updated;
      audit.push_back({"UPDATE", "student", std::to_string(u.id), std::nullopt});
    }

    // 4. Groups, under the code rule of the group commands.
    auto code_free = [&](const std::string& code, std::optional<std::int32_t> own) -> Status {
      auto taken = group_code_taken(conn, school_year, grade, code, own);
      if (!taken) return std::unexpected(taken.error());
      if (*taken) return fail(ErrorKind::Validation, std::string(kGroupCodeTakenMessage) + ": " + code);
      return {};
    };
    {
      // Groups are deleted before any code is checked, so a code freed here can be given to an
      // updated or new group of the same plan.
      auto st = conn.prepare(kDeleteGroupSql);
      if (!st) return std::unexpected(st.error());
      for (std::int32_t id : plan.group_deletions) {
        st->reset();
        if (auto done = st->bind(1, id).run(); !done) return std::unexpected(done.error());
        audit.push_back({"DELETE", "group", std::to_string(id), std::nullopt});
      }
    }
    {
      auto st = conn.prepare(kUpdateGroupSql);
      if (!st) return std::unexpected(st.error());
      for (const UploadGroupUpdate& g : plan.group_updates) {
        // The trimmed code is the one that is checked, stored and audited, so surrounding white
        // space cannot make two equal codes look different.
        const std::string code(text::trim_white_space(g.group.group_code));
        // Updates run in plan order. If group 1 takes the code B while group 2 still holds it, the
        // plan is refused even when group 2 would give it up later in the list.
        if (auto ok = code_free(code, g.id); !ok) return std::unexpected(ok.error());
        st->reset();
        st->bind(1, g.id).bind(2, code).bind(3, g.group.description);
        st->bind(4, id_list_json(translated(g.group.member_ids, refs))).bind(5, now);
        if (auto done = st->run(); !done) return std::unexpected(done.error());
        audit.push_back({"UPDATE", "group", std::to_string(g.id), code});
      }
    }
    {
      auto st = conn.prepare(kInsertGroupSql);
      if (!st) return std::unexpected(st.error());
      for (const BanGroupUpsert& g : plan.group_creations) {
        const std::string code(text::trim_white_space(g.group_code));
        if (auto ok = code_free(code, std::nullopt); !ok) return std::unexpected(ok.error());
        st->reset();
        st->bind(1, school_year).bind(2, grade).bind(3, code).bind(4, g.description);
        st->bind(5, id_list_json(translated(g.member_ids, refs))).bind(6, now);
        if (auto done = st->run(); !done) return std::unexpected(done.error());
        // The row id has to be read before another insert on this connection replaces it.
        audit.push_back({"CREATE", "group", std::to_string(conn.last_insert_rowid()), code});
      }
    }

    // 5. Entries.
    if (auto stored = store_ui_entries(conn, plan.entries); !stored) return std::unexpected(stored.error());
    // All entries share one audit row that carries their number, and an upload without entries
    // adds none.
    if (!plan.entries.empty())
      audit.push_back({"UPDATE", "ui_kv", std::nullopt, std::to_string(plan.entries.size()) + "건"});

    // A failed COMMIT leaves the transaction to the destructor's ROLLBACK.
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }

  // The closing row sums up the student changes only; groups and entries have just their own rows.
  audit.push_back({"UPLOAD", "student", roster_target_id(school_year, grade),
                   "inserted " + std::to_string(result.inserted) + ", updated " + std::to_string(result.updated) +
                       ", deleted " + std::to_string(result.deleted)});
  // The change is stored; its audit rows follow in one write of their own
  // (a thousand rows one by one would take seconds). A row that cannot be
  // written is logged and never fails the upload.
  db::Transaction audit_tx(conn);
  // The rows are inserted whether or not the audit transaction began; without one there is nothing
  // to commit below.
  for (const AuditRow& row : audit) insert_audit(platform, row.action, row.target, row.target_id, row.detail);
  if (audit_tx.begun()) {
    if (auto committed = audit_tx.commit(); !committed)
      log::error("corvilex_core::platform", "감사로그 기록 실패: " + committed.error().message);
  }
  return result;
}

}  // namespace corvilex
