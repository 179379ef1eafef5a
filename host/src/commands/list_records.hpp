// The records that the list commands answer, each with two writers: a JSON
// value (for a single record's answer) and the same record written straight
// as JSON text (for lists, byte for byte the value's dump), in the order of
// its documented keys.
#pragma once

#include "corvilex/audit.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/banconfig.hpp"
#include "corvilex/kv.hpp"
#include "corvilex/runs.hpp"
#include "corvilex/users.hpp"
#include "dispatch/json.hpp"
#include "dispatch/json_text.hpp"

namespace corvilex::host::commands {

// The fourteen summary keys, in their fixed order.
dispatch::Json run_summary_json(const RunSummary& s);
void write_run_summary(dispatch::JsonText& w, const RunSummary& s);

// {id, username, displayName, role, enabled, mustChangePw, lastLoginAt,
// failedCount, lockedUntil}: the account without its password hash.
dispatch::Json user_json(const User& u);
void write_user(dispatch::JsonText& w, const User& u);

// {fileName, path, sizeBytes, createdAt, auto}.
dispatch::Json backup_info_json(const backup::BackupInfo& info);
void write_backup_info(dispatch::JsonText& w, const backup::BackupInfo& info);

// {id, schoolYear, grade, caseCode, configJson, executedAt, updatedAt}.
dispatch::Json ban_config_entry_json(const BanConfigEntry& e);
void write_ban_config_entry(dispatch::JsonText& w, const BanConfigEntry& e);

// {id, occurredAt, username, action, target, targetId, detail}.
dispatch::Json audit_entry_json(const AuditEntry& e);
void write_audit_entry(dispatch::JsonText& w, const AuditEntry& e);

// {key, value}.
dispatch::Json kv_entry_json(const KvEntry& e);
void write_kv_entry(dispatch::JsonText& w, const KvEntry& e);

}  // namespace corvilex::host::commands
