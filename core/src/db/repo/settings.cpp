/*
 * Stores the application settings as text rows in app_setting and converts them to and from typed
 * values. The typed readers, the hint storage and the whole-record functions all go through
 * get_setting, set_setting and delete_setting. read_settings fills in defaults for rows that are
 * missing or do not parse. update_settings checks the patch, reads the current settings, writes
 * the given fields in one transaction and reads the result back. The login check sits in
 * read_settings, so that first read must stay ahead of the write.
 */
#include "corvilex/settings.hpp"

#include <charconv>
#include <chrono>

#include "corvilex/audit.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/session.hpp"
#include "corvilex/text.hpp"
#include "corvilex/time.hpp"

namespace corvilex {

namespace {

constexpr char kSelectSettingSql[] = "SELECT value FROM app_setting WHERE key = ?1";
// Inserts or overwrites in one statement, relying on key being the primary key. Here excluded
// means the row the INSERT tried to add.
constexpr char kUpsertSettingSql[] =
    "INSERT INTO app_setting (key, value, updated_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";
constexpr char kDeleteSettingSql[] = "DELETE FROM app_setting WHERE key = ?1";

// Used only if the year of the local date cannot be parsed.
constexpr std::int32_t kFallbackYear = 2026;

Status validation(std::string message) { return fail(ErrorKind::Validation, std::move(message)); }

// The first rule the patch breaks, in field order.
Status check_patch(const SettingsPatch& p) {
  // A field absent from the patch passes unchecked and is left alone when the patch is written.
  if (p.default_school_year && (*p.default_school_year < 2000 || *p.default_school_year > 2100))
    return validation("학년도 범위 오류");
  if (p.default_grade && (*p.default_grade < 1 || *p.default_grade > 6)) return validation("학년은 1~6");
  // 0 is let through as the off value, so 1 to 4 are refused while 5 and 60 are accepted.
  if (p.idle_lock_minutes && *p.idle_lock_minutes != 0 && (*p.idle_lock_minutes < 5 || *p.idle_lock_minutes > 60))
    return validation("유휴 잠금은 0(끔) 또는 5~60분");
  if (p.auto_backup_hour && (*p.auto_backup_hour < 0 || *p.auto_backup_hour > 23)) return validation("시각은 0~23");
  // Counted after trimming because the hint is stored trimmed; surrounding spaces do not use up
  // the limit.
  if (p.password_hint && text::char_count(text::trim_white_space(*p.password_hint)) > kPasswordHintMaxChars)
    return validation("힌트는 60자 이내");
  return {};
}

// Must run inside the caller's transaction: the fields are separate statements, and a failure
// halfway would otherwise leave the earlier ones saved.
Status write_patch(db::Db& conn, const SettingsPatch& p) {
  using namespace setting_keys;
  Status done;
  // Once done holds an error, later calls do nothing, so the first failure is the one returned.
  auto put = [&](const char* key, const std::string& value) {
    if (done) done = set_setting(conn, key, value);
  };
  if (p.school_name) put(kSchoolName, std::string(text::trim_white_space(*p.school_name)));
  if (p.default_school_year) put(kDefaultSchoolYear, std::to_string(*p.default_school_year));
  if (p.default_grade) put(kDefaultGrade, std::to_string(*p.default_grade));
  if (p.idle_lock_minutes) put(kIdleLockMinutes, std::to_string(*p.idle_lock_minutes));
  if (p.auto_backup_enabled) put(kAutoBackupEnabled, *p.auto_backup_enabled ? "1" : "0");
  if (p.auto_backup_hour) put(kAutoBackupHour, std::to_string(*p.auto_backup_hour));
  // Goes through store_password_hint and not put, because a blank hint has to delete the row.
  if (done && p.password_hint) done = store_password_hint(conn, p.password_hint);
  return done;
}

// The settings as `write_patch` leaves them.
Settings apply_patch(Settings s, const SettingsPatch& p) {
  if (p.school_name) s.school_name = std::string(text::trim_white_space(*p.school_name));
  if (p.default_school_year) s.default_school_year = *p.default_school_year;
  if (p.default_grade) s.default_grade = *p.default_grade;
  if (p.idle_lock_minutes) s.idle_lock_minutes = *p.idle_lock_minutes;
  if (p.auto_backup_enabled) s.auto_backup_enabled = *p.auto_backup_enabled;
  if (p.auto_backup_hour) s.auto_backup_hour = *p.auto_backup_hour;
  // A blank hint becomes empty text, the same value read_settings gives when the row is gone.
  if (p.password_hint) s.password_hint = std::string(text::trim_white_space(*p.password_hint));
  return s;
}

}  // namespace

// Accepts one optional sign followed by digits only, and the whole text must be used. "+7" gives 7
// and "-3" gives -3, while "", "-", " 7", "7a" and "2147483648" give nothing.
std::optional<std::int32_t> parse_i32_text(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    // std::from_chars does not accept a leading plus, so the sign is taken off here and only a
    // minus is put back.
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // Also stops a second sign: "+-5" would otherwise reach std::from_chars as "-5".
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // Read with the sign so that -2147483648 fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(digits);
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

// The outer error means the database failed; an empty optional means the key has no row. A stored
// empty text counts as present.
Result<std::optional<std::string>> get_setting(db::Db& conn, std::string_view key) {
  auto st = conn.prepare(kSelectSettingSql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, key);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(st->text(0));
}

// A missing row and text that is not a 32-bit integer both give the fallback; only a database
// failure is an error.
Result<std::int32_t> get_setting_i32(db::Db& conn, std::string_view key, std::int32_t fallback) {
  auto value = get_setting(conn, key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return fallback;
  return parse_i32_text(**value).value_or(fallback);
}

Result<bool> auto_backup_enabled(db::Db& conn) {
  auto value = get_setting(conn, setting_keys::kAutoBackupEnabled);
  if (!value) return std::unexpected(value.error());
  // A missing row means off. The match is exact, so "TRUE" or "yes" also reads as off.
  return *value && (**value == "1" || **value == "true");
}

Status set_setting(db::Db& conn, std::string_view key, std::string_view value) {
  auto st = conn.prepare(kUpsertSettingSql);
  if (!st) return std::unexpected(st.error());
  return st->bind(1, key).bind(2, value).bind(3, time::now_text()).run();
}

// Deleting a key that has no row succeeds as well.
Status delete_setting(db::Db& conn, std::string_view key) {
  auto st = conn.prepare(kDeleteSettingSql);
  if (!st) return std::unexpected(st.error());
  return st->bind(1, key).run();
}

// No hint, an empty one and one of white space only all remove the row, so a blank hint is not
// stored from here.
Status store_password_hint(db::Db& conn, const std::optional<std::string>& hint) {
  const std::string trimmed(hint ? text::trim_white_space(*hint) : std::string_view());
  if (trimmed.empty()) return delete_setting(conn, setting_keys::kPasswordHint);
  return set_setting(conn, setting_keys::kPasswordHint, trimmed);
}

Result<Settings> read_settings(Platform& platform) {
  // Checked before any query, so without a login no setting is read.
  if (auto signed_in = require_login(platform.session); !signed_in) return std::unexpected(signed_in.error());
  using namespace setting_keys;
  db::Db& conn = platform.conn;

  // The current year is the default school year while none is stored.
  const std::string year_text = time::format_date(time::local_today()).substr(0, 4);
  const std::int32_t this_year = parse_i32_text(year_text).value_or(kFallbackYear);

  Settings s;
  auto school = get_setting(conn, kSchoolName);
  if (!school) return std::unexpected(school.error());
  s.school_name = school->value_or("");
  auto year = get_setting_i32(conn, kDefaultSchoolYear, this_year);
  if (!year) return std::unexpected(year.error());
  s.default_school_year = *year;
  auto grade = get_setting_i32(conn, kDefaultGrade, 1);
  if (!grade) return std::unexpected(grade.error());
  s.default_grade = *grade;
  auto idle = get_setting_i32(conn, kIdleLockMinutes, 15);
  if (!idle) return std::unexpected(idle.error());
  s.idle_lock_minutes = *idle;
  auto backup_password = get_setting(conn, kBackupPassword);
  if (!backup_password) return std::unexpected(backup_password.error());
  // Only whether a nonempty backup password exists is passed on, not its text.
  s.backup_password_set = *backup_password && !(*backup_password)->empty();
  auto auto_on = auto_backup_enabled(conn);
  if (!auto_on) return std::unexpected(auto_on.error());
  s.auto_backup_enabled = *auto_on;
  auto hour = get_setting_i32(conn, kAutoBackupHour, 18);
  if (!hour) return std::unexpected(hour.error());
  s.auto_backup_hour = *hour;
  auto last = get_setting(conn, kLastAutoBackupAt);
  if (!last) return std::unexpected(last.error());
  s.last_auto_backup_at = *last;
  auto hint = get_setting(conn, kPasswordHint);
  if (!hint) return std::unexpected(hint.error());
  s.password_hint = hint->value_or("");
  auto install = get_setting(conn, kInstallId);
  if (!install) return std::unexpected(install.error());
  s.install_id = install->value_or("");
  return s;
}

// A plain error means the call ended before a successful commit. After the commit the result is a
// Stored, even when reading back fails, so the caller can tell a saved change from a rejected one.
Result<Stored<Settings>> update_settings(Platform& platform, const SettingsPatch& patch) {
  if (auto ok = check_patch(patch); !ok) return std::unexpected(ok.error());
  auto before = read_settings(platform);
  if (!before) return std::unexpected(before.error());
  {
    // The block ends the transaction before the audit row is written, which keeps that row out of
    // the change.
    db::Transaction tx(platform.conn);
    if (!tx.begun()) return std::unexpected(tx.begun().error());
    if (auto written = write_patch(platform.conn, patch); !written) return std::unexpected(written.error());
    if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  }
  insert_audit(platform, "UPDATE", "settings");
  // Built from the earlier read plus the patch, so the caller gets the new settings even if the
  // next read fails.
  Settings written = apply_patch(std::move(*before), patch);
  auto read_back = read_settings(platform);
  if (!read_back) return Stored<Settings>{std::move(written), std::unexpected(std::move(read_back.error()))};
  return Stored<Settings>{std::move(written), std::optional<Settings>(std::move(*read_back))};
}

}  // namespace corvilex
