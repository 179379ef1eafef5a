/*
 * Turns runs, accounts, backups, case configurations, audit entries and interface entries into the
 * JSON that commands answer. Each record can take two routes: one function builds a Json object
 * for a single answer, the other streams the same keys into a JsonText for a list. The two routes
 * share no code, so a key that is added, renamed or moved in one must be changed the same way in
 * its partner. The functions keep no state and only read the record they are given.
 */
#include "commands/list_records.hpp"

#include <string>

#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

Json run_summary_json(const RunSummary& s) {
  Json o = Json::object();
  o["id"] = s.id;
  o["schoolYear"] = s.school_year;
  o["grade"] = s.grade;
  o["caseCode"] = optional_json(s.case_code);
  o["schoolName"] = optional_json(s.school_name);
  o["label"] = optional_json(s.label);
  // The status goes out by name, copied into a string of its own; the text writer passes the name
  // on directly.
  o["status"] = std::string(run_status_name(s.status));
  o["studentCount"] = s.student_count;
  o["classCount"] = s.class_count;
  o["note"] = optional_json(s.note);
  o["createdBy"] = optional_json(s.created_by);
  o["createdAt"] = s.created_at;
  o["confirmedAt"] = optional_json(s.confirmed_at);
  o["archivedAt"] = optional_json(s.archived_at);
  return o;
}

// Each key must be followed at once by its value. Optional fields go straight to value(), where
// the Json version calls optional_json, and both must yield the same text for an absent label or
// note.
void write_run_summary(JsonText& w, const RunSummary& s) {
  w.begin_object();
  w.key("id").value(s.id).key("schoolYear").value(s.school_year).key("grade").value(s.grade);
  w.key("caseCode").value(s.case_code).key("schoolName").value(s.school_name).key("label").value(s.label);
  w.key("status").value(run_status_name(s.status));
  w.key("studentCount").value(s.student_count).key("classCount").value(s.class_count);
  w.key("note").value(s.note).key("createdBy").value(s.created_by).key("createdAt").value(s.created_at);
  w.key("confirmedAt").value(s.confirmed_at).key("archivedAt").value(s.archived_at);
  w.end_object();
}

// Fields are copied by name, so a new member of User stays out of the answer until it is added
// here and in write_user.
Json user_json(const User& u) {
  Json o = Json::object();
  o["id"] = u.id;
  o["username"] = u.username;
  o["displayName"] = optional_json(u.display_name);
  o["role"] = std::string(role_name(u.role));
  o["enabled"] = u.enabled;
  o["mustChangePw"] = u.must_change_pw;
  o["lastLoginAt"] = optional_json(u.last_login_at);
  o["failedCount"] = u.failed_count;
  o["lockedUntil"] = optional_json(u.locked_until);
  return o;
}

void write_user(JsonText& w, const User& u) {
  w.begin_object();
  w.key("id").value(u.id).key("username").value(u.username).key("displayName").value(u.display_name);
  w.key("role").value(role_name(u.role)).key("enabled").value(u.enabled).key("mustChangePw").value(u.must_change_pw);
  w.key("lastLoginAt").value(u.last_login_at).key("failedCount").value(u.failed_count);
  w.key("lockedUntil").value(u.locked_until);
  w.end_object();
}

// kept_copies in the backup commands builds the same five keys by hand, so a change to this shape
// has to be made there as well.
Json backup_info_json(const backup::BackupInfo& info) {
  Json o = Json::object();
  o["fileName"] = info.file_name;
  o["path"] = info.path;
  o["sizeBytes"] = info.size_bytes;
  o["createdAt"] = info.created_at;
  // The member cannot share the key's name, because auto is a C++ keyword.
  o["auto"] = info.is_auto;
  return o;
}

void write_backup_info(JsonText& w, const backup::BackupInfo& info) {
  w.begin_object();
  w.key("fileName").value(info.file_name).key("path").value(info.path).key("sizeBytes").value(info.size_bytes);
  w.key("createdAt").value(info.created_at).key("auto").value(info.is_auto);
  w.end_object();
}

Json ban_config_entry_json(const BanConfigEntry& e) {
  Json o = Json::object();
  o["id"] = e.id;
  o["schoolYear"] = e.school_year;
  o["grade"] = e.grade;
  o["caseCode"] = e.case_code;
  // Passed on as stored, without being parsed here.
  o["configJson"] = e.config_json;
  // The execution time may be absent, while the update time is always written directly.
  o["executedAt"] = optional_json(e.executed_at);
  o["updatedAt"] = e.updated_at;
  return o;
}

void write_ban_config_entry(JsonText& w, const BanConfigEntry& e) {
  w.begin_object();
  w.key("id").value(e.id).key("schoolYear").value(e.school_year).key("grade").value(e.grade);
  w.key("caseCode").value(e.case_code).key("configJson").value(e.config_json);
  w.key("executedAt").value(e.executed_at).key("updatedAt").value(e.updated_at);
  w.end_object();
}

// User name, target id and detail are optional, so an entry can exist without them; action and
// target are written as they are.
Json audit_entry_json(const AuditEntry& e) {
  Json o = Json::object();
  o["id"] = e.id;
  o["occurredAt"] = e.occurred_at;
  o["username"] = optional_json(e.username);
  o["action"] = e.action;
  o["target"] = e.target;
  o["targetId"] = optional_json(e.target_id);
  o["detail"] = optional_json(e.detail);
  return o;
}

void write_audit_entry(JsonText& w, const AuditEntry& e) {
  w.begin_object();
  w.key("id").value(e.id).key("occurredAt").value(e.occurred_at).key("username").value(e.username);
  w.key("action").value(e.action).key("target").value(e.target).key("targetId").value(e.target_id);
  w.key("detail").value(e.detail);
  w.end_object();
}

Json kv_entry_json(const KvEntry& e) {
  Json o = Json::object();
  o["key"] = e.key;
  o["value"] = e.value;
  return o;
}

void write_kv_entry(JsonText& w, const KvEntry& e) {
  w.begin_object();
  w.key("key").value(e.key).key("value").value(e.value);
  w.end_object();
}

}  // namespace corvilex::host::commands
