/*
 * Keeps one JSON configuration per school year, grade and case code in ban_config, and ties each
 * change to the audit trail. Saving validates the input, looks for an existing row, upserts,
 * writes the audit entry and then reads the row back. Deleting removes the configuration and the
 * case's draft runs in one transaction and is audited after the commit. Reads share one column
 * list and one row reader, and database failures travel back as error results.
 */
#include "corvilex/banconfig.hpp"

#include <nlohmann/json.hpp>

#include "corvilex/audit.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/time.hpp"

namespace corvilex {

namespace {

// Both readers of a configuration select exactly these columns, in this order.
#define CORVILEX_BAN_CONFIG_COLUMNS "id, school_year, grade, case_code, config_json, executed_at, updated_at"

constexpr char kListBanConfigsSql[] =
    "SELECT " CORVILEX_BAN_CONFIG_COLUMNS " FROM ban_config WHERE school_year = ?1 AND grade = ?2 ORDER BY case_code";
constexpr char kSelectBanConfigSql[] = "SELECT " CORVILEX_BAN_CONFIG_COLUMNS
                                       " FROM ban_config WHERE school_year = ?1 AND grade = ?2 AND case_code = ?3";
#undef CORVILEX_BAN_CONFIG_COLUMNS

// A second save of the same case replaces only the document and updated_at:
// id, created_at and executed_at stay.
constexpr char kUpsertBanConfigSql[] =
    "INSERT INTO ban_config (school_year, grade, case_code, config_json, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?5) "
    "ON CONFLICT (school_year, grade, case_code) DO UPDATE SET config_json = excluded.config_json, "
    "updated_at = excluded.updated_at";
constexpr char kDeleteBanConfigSql[] = "DELETE FROM ban_config WHERE school_year = ?1 AND grade = ?2 AND case_code = ?3";
// Time is ?4 so that ?1 to ?3 keep the same key order as in the other single-case statements.
constexpr char kMarkExecutedSql[] =
    "UPDATE ban_config SET executed_at = ?4 WHERE school_year = ?1 AND grade = ?2 AND case_code = ?3";
// Runs of the case with any status other than DRAFT stay when its configuration is deleted.
constexpr char kDeleteCaseDraftsSql[] =
    "DELETE FROM assignment_run WHERE school_year = ?1 AND grade = ?2 AND case_code = ?3 AND status = 'DRAFT'";

// The indexes are zero-based positions in the shared column list, so a column added or moved there
// must be changed here too. The statement must stand on a row. executed_at is NULL until the case
// is marked executed, hence opt_text; text() would turn that NULL into an empty string.
BanConfigEntry read_ban_config_row(const db::Stmt& st) {
  return BanConfigEntry{
      .id = st.int32(0),
      .school_year = st.int32(1),
      .grade = st.int32(2),
      .case_code = st.text(3),
      .config_json = st.text(4),
      .executed_at = st.opt_text(5),
      .updated_at = st.text(6),
  };
}

}  // namespace

// The match is exact: "a", "AB" and an empty code are refused.
bool is_case_code(std::string_view code) { return code == "A" || code == "B"; }

// Checks syntax only: a bare 3 or [] passes just as an object does, while empty text fails.
bool is_json_text(std::string_view text) {
  // accept() runs the parser against a SAX sink that keeps nothing; it needs
  // the whole value and only white space after it, and never throws.
  return nlohmann::json::accept(text.begin(), text.end());
}

// Builds the audit target: 2025, 3 and "A" give "2025/3/A".
std::string case_target_id(std::int32_t school_year, std::int32_t grade, std::string_view case_code) {
  return std::to_string(school_year) + "/" + std::to_string(grade) + "/" + std::string(case_code);
}

Result<std::vector<BanConfigEntry>> list_ban_configs(db::Db& conn, std::int32_t school_year, std::int32_t grade) {
  auto st = conn.prepare(kListBanConfigsSql);
  if (!st) return std::unexpected(st.error());
  // Binds are chained unchecked because the statement keeps its first bind error and returns it
  // when stepped.
  st->bind(1, school_year).bind(2, grade);
  return db::collect_rows(*st, read_ban_config_row);
}

// Both checks come before any database access, so refused input leaves no row and no audit entry.
// The result carries the entry as written together with the outcome of reading it back.
Result<Stored<BanConfigEntry>> save_ban_config(Platform& platform, std::int32_t school_year, std::int32_t grade,
                                               std::string_view case_code, std::string_view config_json) {
  if (!is_case_code(case_code)) return fail(ErrorKind::Validation, std::string(kCaseCodeMessage));
  if (!is_json_text(config_json)) return fail(ErrorKind::Validation, std::string(kConfigJsonMessage));

  // An existing configuration keeps its id and executed_at.
  auto existing = load_ban_config(platform.conn, school_year, grade, case_code);
  if (!existing) return std::unexpected(existing.error());
  // One time text serves created_at, updated_at and the returned entry, so a new row starts with
  // equal times.
  const std::string now = time::now_text();
  {
    // The inner scope finalizes the statement before the audit entry and the read-back.
    auto st = platform.conn.prepare(kUpsertBanConfigSql);
    if (!st) return std::unexpected(st.error());
    st->bind(1, school_year).bind(2, grade).bind(3, case_code).bind(4, config_json).bind(5, now);
    if (auto done = st->run(); !done) return std::unexpected(done.error());
  }
  // last_insert_rowid() is right only for a fresh insert; an upsert that updates leaves it at some
  // earlier insert, so the id then comes from the row loaded above. It is read before the audit
  // call because a later insert on this connection would replace it.
  BanConfigEntry written{
      .id = *existing ? (*existing)->id : static_cast<std::int32_t>(platform.conn.last_insert_rowid()),
      .school_year = school_year,
      .grade = grade,
      .case_code = std::string(case_code),
      .config_json = std::string(config_json),
      .executed_at = *existing ? (*existing)->executed_at : std::nullopt,
      .updated_at = now,
  };

  insert_audit(platform, "SAVE", "banconfig", case_target_id(school_year, grade, case_code));
  return Stored<BanConfigEntry>{std::move(written), load_ban_config(platform.conn, school_year, grade, case_code)};
}

// No matching row is a success with an empty optional; only a database failure is an error. One
// step is enough: the upsert's conflict target requires the three key columns to be unique.
Result<std::optional<BanConfigEntry>> load_ban_config(db::Db& conn, std::int32_t school_year, std::int32_t grade,
                                                      std::string_view case_code) {
  auto st = conn.prepare(kSelectBanConfigSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade).bind(3, case_code);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<BanConfigEntry>();
  return std::optional<BanConfigEntry>(read_ban_config_row(*st));
}

// Either both the configuration and its drafts go, or neither: each early return inside the block
// drops the transaction uncommitted, which rolls it back.
Status delete_ban_config(Platform& platform, std::int32_t school_year, std::int32_t grade,
                         std::string_view case_code) {
  std::int32_t drafts = 0;
  {
    db::Transaction tx(platform.conn, /*immediate=*/false);
    if (!tx.begun()) return std::unexpected(tx.begun().error());
    auto st = platform.conn.prepare(kDeleteBanConfigSql);
    if (!st) return std::unexpected(st.error());
    st->bind(1, school_year).bind(2, grade).bind(3, case_code);
    if (auto done = st->run(); !done) return std::unexpected(done.error());
    // Leaving the scope without commit rolls the (empty) transaction back.
    if (platform.conn.changes() == 0) return fail(ErrorKind::NotFound, std::string(kBanConfigNotFoundMessage));
    // The configuration's row count had to be tested before this call, since the draft DELETE
    // overwrites changes().
    auto deleted = delete_case_draft_runs(platform.conn, school_year, grade, case_code);
    if (!deleted) return std::unexpected(deleted.error());
    drafts = *deleted;
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }
  // With 2 drafts removed the audit detail is "drafts 2"; with none it stays empty.
  std::optional<std::string> detail;
  if (drafts > 0) detail = "drafts " + std::to_string(drafts);
  insert_audit(platform, "DELETE", "banconfig", case_target_id(school_year, grade, case_code), std::move(detail));
  return {};
}

// Sets only executed_at; updated_at keeps the time of the last save. A repeated call replaces the
// earlier execution time.
Status mark_config_executed(db::Db& conn, std::int32_t school_year, std::int32_t grade, std::string_view case_code) {
  auto st = conn.prepare(kMarkExecutedSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade).bind(3, case_code).bind(4, time::now_text());
  // No configuration for the case is not an error: the count is not looked at.
  return st->run();
}

// Opens no transaction of its own, so inside delete_ban_config it belongs to the caller's. Returns
// the number of drafts removed, zero when there were none.
Result<std::int32_t> delete_case_draft_runs(db::Db& conn, std::int32_t school_year, std::int32_t grade,
                                            std::string_view case_code) {
  auto st = conn.prepare(kDeleteCaseDraftsSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, school_year).bind(2, grade).bind(3, case_code);
  if (auto done = st->run(); !done) return std::unexpected(done.error());
  return conn.changes();
}

}  // namespace corvilex
