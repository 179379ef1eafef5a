// settings_get and settings_update.
#include <array>

#include "corvilex/settings.hpp"
#include "dispatch/bodies.hpp"
#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// Keys come out in the order they are assigned, since the JSON type keeps insertion order, so
// moving a line changes the text the page receives.
Json settings_json(const Settings& s) {
  Json o = Json::object();
  o["schoolName"] = s.school_name;
  o["defaultSchoolYear"] = s.default_school_year;
  o["defaultGrade"] = s.default_grade;
  o["idleLockMinutes"] = s.idle_lock_minutes;
  o["backupPasswordSet"] = s.backup_password_set;
  o["autoBackupEnabled"] = s.auto_backup_enabled;
  o["autoBackupHour"] = s.auto_backup_hour;
  o["lastAutoBackupAt"] = optional_json(s.last_auto_backup_at);
  o["passwordHint"] = s.password_hint;
  o["installId"] = s.install_id;
  return o;
}

// The order matters as well as the names: a patch sent as an array is matched by position, so
// index 3 is idleLockMinutes. backupPasswordSet, lastAutoBackupAt and installId are not listed, so
// this reader does not pick them up from a patch.
constexpr std::array<std::string_view, 7> kPatchFields{
    "schoolName", "defaultSchoolYear", "defaultGrade", "idleLockMinutes",
    "autoBackupEnabled", "autoBackupHour", "passwordHint"};

Read<SettingsPatch> read_settings_patch(const Json& value) {
  RecordReader r(value, kPatchFields, "struct SettingsPatch");
  SettingsPatch patch;
  r.field("schoolName", patch.school_name);
  r.field("defaultSchoolYear", patch.default_school_year);
  r.field("defaultGrade", patch.default_grade);
  r.field("idleLockMinutes", patch.idle_lock_minutes);
  r.field("autoBackupEnabled", patch.auto_backup_enabled);
  r.field("autoBackupHour", patch.auto_backup_hour);
  r.field("passwordHint", patch.password_hint);
  return r.result(std::move(patch));
}

}  // namespace

void register_settings_commands(CommandTable& table) {
  // The sign-in check is part of the settings read itself.
  table.add("settings_get", Guard::None, Body([](Platform& p) { return answer(read_settings(p), &settings_json); }));
  // The settings that update_settings hands back go through settings_json, so the reply has the
  // same keys as settings_get and the page can replace its copy whole.
  table.add("settings_update", Guard::Admin,
            args(record_arg("patch", &read_settings_patch)).body([](Platform& p, const SettingsPatch& patch) {
              return answer_stored(update_settings(p, patch), &settings_json);
            }));
}

}  // namespace corvilex::host::commands
