// The user interface's own entries in app_setting, under keys that begin with
// "ui.". The host gives them no meaning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"

namespace corvilex {

struct Platform;

struct KvEntry {
  std::string key;
  std::string value;

  bool operator==(const KvEntry&) const = default;
};

inline constexpr std::size_t kKvKeyMaxBytes = 200;

// The entries whose key begins with `prefix`, byte for byte (case counts;
// "%" and "_" are plain characters), ordered by key. The prefix must begin
// with "ui.": Validation "키는 ui. 로 시작해야 합니다".
Result<std::vector<KvEntry>> list_ui_entries(db::Db& conn, std::string_view prefix);

// Checks every key first (begins with "ui.", at most 200 bytes: Validation
// "키는 ui. 로 시작, 200자 이내"), then stores all entries in one transaction
// (a later entry with the same key wins) and writes the audit row
// UPDATE/ui_kv "{n}건". A refused batch stores nothing. The caller has applied
// the guards.
Status set_ui_entries(Platform& platform, const std::vector<KvEntry>& entries);

// The key rule of set_ui_entries alone, for writers that store entries with
// other changes.
Status check_ui_keys(const std::vector<KvEntry>& entries);
// Stores checked entries on the caller's transaction, without an audit row.
Status store_ui_entries(db::Db& conn, const std::vector<KvEntry>& entries);

}  // namespace corvilex
