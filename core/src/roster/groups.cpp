/*
 * Stores and edits the groups of a school year and grade in the ban_group table. Creating and
 * updating follow one path: validate the input, trim the code, check that it is free within its
 * year and grade, write the row, record an audit entry and read the row back. Rows become BanGroup
 * values through read_group_row, which depends on the column order of the shared column list.
 * Member ids are kept as one text per group, so removing a member means searching, parsing and
 * rewriting those texts.
 */
#include "corvilex/roster_groups.hpp"

#include "columns.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/text.hpp"
#include "corvilex/time.hpp"

namespace corvilex {

namespace {

// read_group_row addresses these columns by position, 0 for id to 6 for updated_at, so a change of
// order or a new column in between has to be made there too.
#define CORVILEX_GROUP_COLUMNS "id, school_year, grade, group_code, description, member_ids, updated_at"

constexpr char kSelectGroupsOfGradeSql[] =
    "SELECT " CORVILEX_GROUP_COLUMNS " FROM ban_group WHERE school_year = ?1 AND grade = ?2 ORDER BY group_code, id";
constexpr char kSelectGroupSql[] = "SELECT " CORVILEX_GROUP_COLUMNS " FROM ban_group WHERE id = ?1";
// A new group passes -1 as its own id, which no row has.
constexpr char kCountCodeSql[] =
    "SELECT COUNT(*) FROM ban_group WHERE school_year = ?1 AND grade = ?2 AND group_code = ?3 AND id <> ?4";
// ?6 is used twice, so a new group starts with equal created_at and updated_at.
constexpr char kInsertGroupSql[] =
    "INSERT INTO ban_group (school_year, grade, group_code, description, member_ids, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)";
// The year, grade and created_at are not in the SET list: an update cannot move a group to another
// year or grade.
constexpr char kUpdateGroupSql[] =
    "UPDATE ban_group SET group_code = ?2, description = ?3, member_ids = ?4, updated_at = ?5 WHERE id = ?1";
constexpr char kDeleteGroupSql[] = "DELETE FROM ban_group WHERE id = ?1";
// A pre-filter on the id's digits inside the stored text; the lists are parsed
// afterwards. Scans the whole table.
constexpr char kSelectGroupsMentioningSql[] =
    "SELECT id, member_ids FROM ban_group WHERE member_ids LIKE '%' || ?1 || '%' ORDER BY id";
constexpr char kUpdateGroupMembersSql[] = "UPDATE ban_group SET member_ids = ?2, updated_at = ?3 WHERE id = ?1";

Result<BanGroup> read_group_row(const db::Stmt& row) {
  namespace c = roster_columns;
  // Adds the table and column to a converter's error; the index passed must be the one just read,
  // or the message names the wrong column.
  auto unreadable = [&row](int column, const PlatformError& detail) {
    return std::unexpected(c::unreadable_row(row, "ban_group", column, detail));
  };
  BanGroup g;
  auto id = c::i32(row, 0);
  if (!id) return unreadable(0, id.error());
  auto year = c::i32(row, 1);
  if (!year) return unreadable(1, year.error());
  auto grade = c::i32(row, 2);
  if (!grade) return unreadable(2, grade.error());
  auto code = c::text(row, 3);
  if (!code) return unreadable(3, code.error());
  auto description = c::opt_text(row, 4);
  if (!description) return unreadable(4, description.error());
  auto updated = c::text(row, 6);
  if (!updated) return unreadable(6, updated.error());
  g.id = *id;
  g.school_year = *year;
  g.grade = *grade;
  g.group_code = std::move(*code);
  g.description = std::move(*description);
  auto raw = c::raw_text(row, 5);
  // A member list that is not TEXT or does not parse becomes an empty list and the row still
  // loads, unlike the other columns, whose errors fail it.
  auto members = raw ? parse_id_list(*raw) : std::nullopt;
  g.member_ids = members ? std::move(*members) : IdList{};
  g.updated_at = std::move(*updated);
  return g;
}

}  // namespace

Status validate_group(const BanGroupUpsert& group) {
  // Tests the trimmed code, so white space alone counts as missing. The callers trim again before
  // storing, because this check does not change the input.
  if (text::trim_white_space(group.group_code).empty()) return fail(ErrorKind::Validation, kGroupCodeRequiredMessage);
  // None passes: the group page registers a group first and adds members after.
  if (group.member_ids.size() == 1) return fail(ErrorKind::Validation, kGroupTooSmallMessage);
  return {};
}

// The code is compared as passed, so callers trim it first. own_id leaves the group itself out of
// the count: saving group 7 under its unchanged code counts 0 rows and is allowed, while another
// group with that code in the same year and grade makes it taken.
Result<bool> group_code_taken(db::Db& conn, std::int32_t school_year, std::int32_t grade, std::string_view code,
                              std::optional<std::int32_t> own_id) {
  auto st = conn.prepare(kCountCodeSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade).bind(3, code).bind(4, own_id.value_or(-1));
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  return *row && st->int64(0) > 0;
}

// There are three outcomes: an error when the query or the row's conversion fails, an empty
// optional when the id is unknown, and otherwise the group.
Result<std::optional<BanGroup>> load_group(db::Db& conn, std::int32_t id) {
  auto st = conn.prepare(kSelectGroupSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // SQLITE_DONE at once: no group has that id.
  if (!*row) return std::optional<BanGroup>();
  auto g = read_group_row(*st);
  if (!g) return std::unexpected(g.error());
  return std::optional<BanGroup>(std::move(*g));
}

Result<std::vector<BanGroup>> list_groups(db::Db& conn, std::int32_t school_year, std::int32_t grade) {
  auto st = conn.prepare(kSelectGroupsOfGradeSql);
  if (!st) return std::unexpected(st.error());
  // The query sorts by code and then id, so groups that share a code still come back in a steady
  // order.
  st->bind(1, school_year).bind(2, grade);
  return db::collect_rows(*st, read_group_row);
}

Result<Stored<BanGroup>> create_group(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                      const BanGroupUpsert& group) {
  if (auto valid = validate_group(group); !valid) return std::unexpected(valid.error());
  const std::string code(text::trim_white_space(group.group_code));
  // No own id yet, so the check counts all groups of that year and grade with the code.
  auto taken = group_code_taken(platform.conn, school_year, grade, code, std::nullopt);
  if (!taken) return std::unexpected(taken.error());
  if (*taken) return fail(ErrorKind::Validation, kGroupCodeTakenMessage);

  const std::string now = time::now_text();
  auto st = platform.conn.prepare(kInsertGroupSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade).bind(3, code).bind(4, group.description);
  st->bind(5, id_list_json(group.member_ids)).bind(6, now);
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  // Read before the audit entry is made, since another insert on this connection would change the
  // last row id.
  const auto id = static_cast<std::int32_t>(platform.conn.last_insert_rowid());

  insert_audit(platform, "CREATE", "group", std::to_string(id), code);
  BanGroup written{id, school_year, grade, code, group.description, group.member_ids, now};
  // The result carries the values just written together with the outcome of reading the row back.
  // A failed read-back is passed along inside it, because the insert has already succeeded.
  return Stored<BanGroup>{std::move(written), load_group(platform.conn, id)};
}

Result<Stored<BanGroup>> update_group(Platform& platform, std::int32_t id, const BanGroupUpsert& group) {
  // Validation first: an invalid record for an unknown id answers the rule.
  if (auto valid = validate_group(group); !valid) return std::unexpected(valid.error());
  // The stored group is needed for its year and grade, which the input lacks and the code check
  // below requires.
  auto existing = found(load_group(platform.conn, id), kGroupNotFoundMessage);
  if (!existing) return std::unexpected(existing.error());

  const std::string code(text::trim_white_space(group.group_code));
  auto taken = group_code_taken(platform.conn, existing->school_year, existing->grade, code, id);
  if (!taken) return std::unexpected(taken.error());
  if (*taken) return fail(ErrorKind::Validation, kGroupCodeTakenMessage);

  const std::string now = time::now_text();
  auto st = platform.conn.prepare(kUpdateGroupSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, id).bind(2, code).bind(3, group.description).bind(4, id_list_json(group.member_ids));
  st->bind(5, now);
  if (auto done = st->run(); !done) return std::unexpected(done.error());

  insert_audit(platform, "UPDATE", "group", std::to_string(id), code);
  // Taking over the stored group keeps its id, year and grade; the four assignments below cover
  // the columns the UPDATE statement sets.
  BanGroup written = std::move(*existing);
  written.group_code = code;
  written.description = group.description;
  written.member_ids = group.member_ids;
  written.updated_at = now;
  return Stored<BanGroup>{std::move(written), load_group(platform.conn, id)};
}

Status delete_group(Platform& platform, std::int32_t id) {
  auto st = platform.conn.prepare(kDeleteGroupSql);
  if (!st) return std::unexpected(st.error());
  if (auto done = st->bind(1, id).run(); !done) return std::unexpected(done.error());
  // No lookup comes first: zero changed rows means that no group had the id. The count is read
  // before the audit entry, which could change it, and an unknown id leaves no entry.
  if (platform.conn.changes() == 0) return fail(ErrorKind::NotFound, kGroupNotFoundMessage);
  insert_audit(platform, "DELETE", "group", std::to_string(id));
  return {};
}

// Works in two passes: the first collects the new list of each group that contains the id, the
// second writes them. A read error in the first pass returns before anything is changed. No
// transaction is opened here, so a caller that needs all groups changed or none has to hold one.
Status remove_member_from_groups(db::Db& conn, std::int32_t id) {
  struct Rewrite {
    std::int32_t id;
    std::string members;
  };
  std::vector<Rewrite> rewrites;
  {
    auto st = conn.prepare(kSelectGroupsMentioningSql);
    if (!st) return std::unexpected(st.error());
    st->bind(1, std::to_string(id));
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto group_id = roster_columns::i32(*st, 0);
      if (!group_id) return std::unexpected(group_id.error());
      auto raw = roster_columns::raw_text(*st, 1);
      // A list that is not TEXT or does not parse is skipped and stays as stored, rather than
      // being overwritten with an empty one.
      auto members = raw ? parse_id_list(*raw) : std::nullopt;
      // The pre-filter also finds 14 and 40 for 4; only a real member counts.
      if (!members || !contains_id(*members, id)) continue;
      // Removing 4 from a group of 4, 14 and 40 leaves 14 and 40. The two-member rule of
      // validate_group is not applied here, so a group of two ends up with one.
      rewrites.push_back({*group_id, id_list_json(remove_id(*members, id))});
    }
  }
  if (rewrites.empty()) return {};
  auto up = conn.prepare(kUpdateGroupMembersSql);
  if (!up) return std::unexpected(up.error());
  for (const Rewrite& r : rewrites) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
    // comes before the bind in each round.
    up->reset();
    up->bind(1, r.id).bind(2, r.members).bind(3, time::now_text());
    if (auto done = up->run(); !done) return std::unexpected(done.error());
  }
  return {};
}

}  // namespace corvilex
