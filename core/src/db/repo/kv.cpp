#include "corvilex/kv.hpp"

#include "corvilex/audit.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/settings.hpp"

namespace corvilex {

namespace {

// Keys sort by their bytes, so every key with a given prefix lies in one run
// starting at the prefix itself; the scan stops at the first key past it. No
// LIKE: its "%", "_" and case folding would widen the match.
constexpr char kScanFromKeySql[] = "SELECT key, value FROM app_setting WHERE key >= ?1 ORDER BY key";

constexpr std::string_view kUiPrefix = "ui.";

}  // namespace

Result<std::vector<KvEntry>> list_ui_entries(db::Db& conn, std::string_view prefix) {
  if (!prefix.starts_with(kUiPrefix)) return fail(ErrorKind::Validation, "키는 ui. 로 시작해야 합니다");
  auto st = conn.prepare(kScanFromKeySql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, prefix);
  std::vector<KvEntry> entries;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    std::string key = st->text(0);
    if (!key.starts_with(prefix)) break;
    entries.push_back(KvEntry{std::move(key), st->text(1)});
  }
  return entries;
}

Status check_ui_keys(const std::vector<KvEntry>& entries) {
  for (const KvEntry& e : entries)
    if (!e.key.starts_with(kUiPrefix) || e.key.size() > kKvKeyMaxBytes)
      return fail(ErrorKind::Validation, "키는 ui. 로 시작, 200자 이내");
  return {};
}

Status store_ui_entries(db::Db& conn, const std::vector<KvEntry>& entries) {
  for (const KvEntry& e : entries)
    if (auto stored = set_setting(conn, e.key, e.value); !stored) return std::unexpected(stored.error());
  return {};
}

Status set_ui_entries(Platform& platform, const std::vector<KvEntry>& entries) {
  if (auto checked = check_ui_keys(entries); !checked) return checked;
  {
    db::Transaction tx(platform.conn);
    if (!tx.begun()) return std::unexpected(tx.begun().error());
    if (auto stored = store_ui_entries(platform.conn, entries); !stored) return stored;
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }
  insert_audit(platform, "UPDATE", "ui_kv", std::nullopt, std::to_string(entries.size()) + "건");
  return {};
}

}  // namespace corvilex
