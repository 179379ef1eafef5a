// The settings store on the app_setting table, the Settings snapshot the user
// interface reads and the patch it sends.
//
// Values are text (numbers as decimal text), read back exactly as written;
// each write stamps updated_at with the local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/stored.hpp"

namespace corvilex {

struct Platform;

namespace setting_keys {
inline constexpr char kSchoolName[] = "school.name";
inline constexpr char kDefaultSchoolYear[] = "default.school_year";
inline constexpr char kDefaultGrade[] = "default.grade";
inline constexpr char kIdleLockMinutes[] = "security.idle_lock_minutes";
inline constexpr char kPasswordHint[] = "security.password_hint";
inline constexpr char kInstallId[] = "security.install_id";
inline constexpr char kResetCodeUsed[] = "security.reset_code_used";
inline constexpr char kBackupPassword[] = "backup.password";
inline constexpr char kAutoBackupEnabled[] = "backup.auto_enabled";
inline constexpr char kAutoBackupHour[] = "backup.auto_hour";
inline constexpr char kLastAutoBackupAt[] = "backup.last_auto_at";
// When start-up found no database although the data folder had been used
// before, and made a new one: the time it did so.
inline constexpr char kEarlierDataMissingAt[] = "system.earlier_data_missing_at";
}  // namespace setting_keys

// The value under `key`, or nothing when there is no row.
Result<std::optional<std::string>> get_setting(db::Db& conn, std::string_view key);
// The value read as a signed 32-bit decimal ("+"/"-" then digits, nothing
// else); no row or any other text gives `fallback`.
Result<std::int32_t> get_setting_i32(db::Db& conn, std::string_view key, std::int32_t fallback);
// backup.auto_enabled is exactly "1" or "true".
Result<bool> auto_backup_enabled(db::Db& conn);
// Inserts or replaces the value and stamps updated_at.
Status set_setting(db::Db& conn, std::string_view key, std::string_view value);
Status delete_setting(db::Db& conn, std::string_view key);

// Strict decimal reading of a stored number (see get_setting_i32).
std::optional<std::int32_t> parse_i32_text(std::string_view text);

// Stores the hint trimmed under security.password_hint, or deletes that row
// when there is no hint or it is blank. Checks nothing: callers check first.
Status store_password_hint(db::Db& conn, const std::optional<std::string>& hint);

inline constexpr std::size_t kPasswordHintMaxChars = 60;

// The snapshot the user interface reads.
struct Settings {
  std::string school_name;
  std::int32_t default_school_year = 0;
  std::int32_t default_grade = 1;
  std::int32_t idle_lock_minutes = 15;
  bool backup_password_set = false;
  bool auto_backup_enabled = false;
  std::int32_t auto_backup_hour = 18;
  std::optional<std::string> last_auto_backup_at;
  std::string password_hint;
  std::string install_id;

  bool operator==(const Settings&) const = default;
};

// What settings_update may change; a missing field changes nothing.
struct SettingsPatch {
  std::optional<std::string> school_name;
  std::optional<std::int32_t> default_school_year;
  std::optional<std::int32_t> default_grade;
  std::optional<std::int32_t> idle_lock_minutes;
  std::optional<bool> auto_backup_enabled;
  std::optional<std::int32_t> auto_backup_hour;
  std::optional<std::string> password_hint;
};

// The snapshot; needs a signed-in user (Unauthorized "로그인이 필요합니다").
Result<Settings> read_settings(Platform& platform);

// Checks every field of the patch in its fixed order (the first failed rule
// is answered as Validation), then stores them all in one transaction, writes
// the audit row UPDATE/settings and answers the snapshot as written and as
// read back. A refused patch stores nothing. The caller has applied the administrator guard.
Result<Stored<Settings>> update_settings(Platform& platform, const SettingsPatch& patch);

}  // namespace corvilex
