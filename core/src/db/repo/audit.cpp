/*
 * Writes, trims and lists the rows of audit_log. Writing is best effort: insert_audit turns a
 * failure into a log line and returns nothing, so it belongs after the change it describes has
 * been stored. purge_audit and list_audit do hand their errors back.
 */
#include "corvilex/audit.hpp"

#include <algorithm>
#include <chrono>

#include "corvilex/log.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/time.hpp"

namespace corvilex {

namespace {

constexpr char kInsertAuditSql[] =
    "INSERT INTO audit_log (occurred_at, user_id, username, action, target, target_id, detail) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// The times are compared as text, so the cutoff must have the same format as the stored values. A
// row exactly at the cutoff stays.
constexpr char kPurgeAuditSql[] = "DELETE FROM audit_log WHERE occurred_at < ?1";
// Ordering by id follows insertion, so a clock that is set back does not reshuffle the list.
constexpr char kListAuditSql[] =
    "SELECT id, occurred_at, username, action, target, target_id, detail FROM audit_log "
    "ORDER BY id DESC LIMIT ?1";

Status write_audit_row(db::Db& conn, const Session& session, std::string_view action, std::string_view target,
                       const std::optional<std::string>& target_id, const std::optional<std::string>& detail) {
  auto st = conn.prepare(kInsertAuditSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, time::now_text());
  if (session) {
    st->bind(2, session->user_id).bind(3, session->username);
  } else {
    // With nobody signed in the action is still recorded, with both user columns NULL.
    st->bind_null(2).bind_null(3);
  }
  st->bind(4, action).bind(5, target).bind(6, target_id).bind(7, detail);
  return st->run();
}

}  // namespace

void insert_audit(db::Db& conn, const Session& session, std::string_view action, std::string_view target,
                  std::optional<std::string> target_id, std::optional<std::string> detail) {
  // The change itself is already stored: a lost audit row must not undo or fail it.
  if (auto written = write_audit_row(conn, session, action, target, target_id, detail); !written)
    log::error("corvilex_core::platform", "감사로그 기록 실패: " + written.error().message);
}

void insert_audit(Platform& platform, std::string_view action, std::string_view target,
                  std::optional<std::string> target_id, std::optional<std::string> detail) {
  insert_audit(platform.conn, platform.session, action, target, std::move(target_id), std::move(detail));
}

Result<std::int64_t> purge_audit(db::Db& conn) {
  const auto cutoff = time::local_now() - std::chrono::seconds(AUDIT_RETENTION_SECONDS);
  auto st = conn.prepare(kPurgeAuditSql);
  if (!st) return std::unexpected(st.error());
  if (auto done = st->bind(1, time::format_timestamp(cutoff)).run(); !done) return std::unexpected(done.error());
  // Taken right after the DELETE, before another write on this connection replaces the count.
  return static_cast<std::int64_t>(conn.changes());
}

Result<std::vector<AuditEntry>> list_audit(db::Db& conn, std::int32_t limit) {
  // A limit of 0 or -5 becomes 1. Unclamped, SQLite would read a negative LIMIT as no limit.
  limit = std::clamp(limit, 1, AUDIT_LIST_MAX);
  auto st = conn.prepare(kListAuditSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, limit);
  return db::collect_rows(*st, [](db::Stmt& row) {
    return AuditEntry{row.int32(0), row.text(1), row.opt_text(2), row.text(3), row.text(4), row.opt_text(5),
                      row.opt_text(6)};
  });
}

}  // namespace corvilex
