// settings_get and settings_update.
#include <array>

#include "corvilex/settings.hpp"
#include "dispatch/records.hpp"
#include "dispatch/table.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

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

constexpr std::array<std::string_view, 7> kPatchFields{
    "schoolName", "defaultSchoolYear", "defaultGrade", "idleLockMinutes",
    "autoBackupEnabled", "autoBackupHour", "passwordHint"};

Read<SettingsPatch> read_settings_patch(const Json& value) {
  auto r = RecordReader::open(value, kPatchFields, "struct SettingsPatch");
  if (!r) return std::unexpected(r.error());
  SettingsPatch p;
  auto school = r->opt_text("schoolName");
  if (!school) return std::unexpected(school.error());
  p.school_name = std::move(*school);
  auto year = r->opt_i32("defaultSchoolYear");
  if (!year) return std::unexpected(year.error());
  p.default_school_year = *year;
  auto grade = r->opt_i32("defaultGrade");
  if (!grade) return std::unexpected(grade.error());
  p.default_grade = *grade;
  auto idle = r->opt_i32("idleLockMinutes");
  if (!idle) return std::unexpected(idle.error());
  p.idle_lock_minutes = *idle;
  auto auto_on = r->opt_bool("autoBackupEnabled");
  if (!auto_on) return std::unexpected(auto_on.error());
  p.auto_backup_enabled = *auto_on;
  auto hour = r->opt_i32("autoBackupHour");
  if (!hour) return std::unexpected(hour.error());
  p.auto_backup_hour = *hour;
  auto hint = r->opt_text("passwordHint");
  if (!hint) return std::unexpected(hint.error());
  p.password_hint = std::move(*hint);
  return p;
}

}  // namespace

void register_settings_commands(CommandTable& table) {
  // The sign-in check is part of the settings read itself.
  table.add("settings_get", Guard::None, Body([](Platform& p) -> Result<Json> {
              auto s = read_settings(p);
              if (!s) return std::unexpected(s.error());
              return settings_json(*s);
            }));
  table.add("settings_update", Guard::Admin, [](const Call& call) -> Arg<Body> {
    auto patch = call.arg("patch", &read_settings_patch);
    if (!patch) return std::unexpected(patch.error());
    return Body([patch = std::move(*patch)](Platform& p) -> Result<Json> {
      auto s = update_settings(p, patch);
      if (!s) return std::unexpected(s.error());
      return settings_json(*s);
    });
  });
}

}  // namespace corvilex::host::commands
