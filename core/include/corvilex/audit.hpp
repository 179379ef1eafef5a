// The audit log: one row per change, sign-in event and support-code attempt.
//
// Rows are written after the change they describe is stored (outside its
// transaction), by whoever holds the platform lock; writing one never fails
// the operation. Action words are upper case, target words lower case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/session.hpp"

namespace corvilex {

struct Platform;

// Three years of 365 days.
inline constexpr std::int64_t AUDIT_RETENTION_SECONDS = 94'608'000;
// audit_list answers at most this many rows, and at least one.
inline constexpr std::int32_t AUDIT_LIST_MAX = 5000;

// One row as audit_list answers it (user_id is not returned).
struct AuditEntry {
  std::int32_t id = 0;
  std::string occurred_at;
  std::optional<std::string> username;
  std::string action;
  std::string target;
  std::optional<std::string> target_id;
  std::optional<std::string> detail;

  bool operator==(const AuditEntry&) const = default;
};

// Appends one row with the local time and the session user (or NULLs when
// nobody is signed in). A failure is logged ("감사로그 기록 실패: {}") and
// otherwise ignored. The caller holds the platform lock.
void insert_audit(Platform& platform, std::string_view action, std::string_view target,
                  std::optional<std::string> target_id = std::nullopt,
                  std::optional<std::string> detail = std::nullopt);
// The same on a connection and a session, for callers without a Platform.
void insert_audit(db::Db& conn, const Session& session, std::string_view action, std::string_view target,
                  std::optional<std::string> target_id = std::nullopt,
                  std::optional<std::string> detail = std::nullopt);

// Deletes the rows older than AUDIT_RETENTION_SECONDS before local now; a row
// exactly that old is kept. Answers the number of rows deleted.
Result<std::int64_t> purge_audit(db::Db& conn);

// The newest rows first (by id), `limit` clamped to 1..AUDIT_LIST_MAX.
Result<std::vector<AuditEntry>> list_audit(db::Db& conn, std::int32_t limit);

}  // namespace corvilex
