// The automatic daily backup thread.
#include "corvilex/backup_scheduler.hpp"

#include <pthread.h>

#include <exception>
#include <thread>

#include "corvilex/audit.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/log.hpp"
#include "corvilex/settings.hpp"

namespace corvilex::backup {

namespace {

class SystemClock final : public SchedulerClock {
 public:
  time::LocalDateTime now() override { return time::local_now(); }
  void sleep(std::chrono::seconds duration) override { std::this_thread::sleep_for(duration); }
};

// The text stays empty for Off, NoPassword, NotYet and DoneToday, which run_auto_backup_check does
// not log.
struct CheckResult {
  AutoBackupOutcome outcome;
  std::string text;  // the file name made, or the failure's message
};

// Steps 3 to 9 of a wake, with the lock held.
CheckResult check_under_lock(Platform& p, time::LocalDateTime now) {
  auto enabled = auto_backup_enabled(p.conn);
  if (!enabled) return {AutoBackupOutcome::Failed, enabled.error().message};
  if (!*enabled) return {AutoBackupOutcome::Off, {}};

  // Any error here becomes NoPassword and its message is dropped.
  auto password = require_backup_password(p.conn);
  if (!password) return {AutoBackupOutcome::NoPassword, {}};

  auto hour = get_setting_i32(p.conn, setting_keys::kAutoBackupHour, kDefaultAutoBackupHour);
  if (!hour) return {AutoBackupOutcome::Failed, hour.error().message};
  const auto day_start = std::chrono::floor<std::chrono::days>(now);
  // Whole hours since midnight, rounded down: 14:45 gives 14, which passes a setting of 14 but not
  // 15. The setting is the earliest hour, so a later wake on the same day still qualifies.
  const auto hour_now = std::chrono::duration_cast<std::chrono::hours>(now - day_start).count();
  if (hour_now < *hour) return {AutoBackupOutcome::NotYet, {}};

  auto last = get_setting(p.conn, setting_keys::kLastAutoBackupAt);
  if (!last) return {AutoBackupOutcome::Failed, last.error().message};
  const std::string today = time::format_date(time::date_of(now));
  // Compares only the leading date, so the stored timestamp must begin with format_date's text. A
  // missing value becomes "" and lets the backup go ahead.
  if (last->value_or("").starts_with(today)) return {AutoBackupOutcome::DoneToday, {}};

  auto info = create_backup(p.conn, p.data_dir, *password, true, p.app_version);
  if (!info) return {AutoBackupOutcome::Failed, info.error().message};
  // Stored only after the archive is made, so a failed backup is tried again at the next wake. The
  // time is the check's start: one begun at 23:59 counts for that day even if it ends after
  // midnight.
  if (auto stored = set_setting(p.conn, setting_keys::kLastAutoBackupAt, time::format_timestamp(now)); !stored) {
    return {AutoBackupOutcome::Failed, stored.error().message};
  }
  insert_audit(p, "AUTO_BACKUP", "backup", info->file_name);
  return {AutoBackupOutcome::Made, info->file_name};
}

}  // namespace

SchedulerClock& system_scheduler_clock() {
  static SystemClock clock;
  return clock;
}

// The guard lives only in the inner block, so the platform stays locked through the whole check,
// backup included, and the result is copied out before release.
AutoBackupOutcome run_auto_backup_check(AppState& state, time::LocalDateTime now) {
  CheckResult result;
  {
    auto guard = state.lock_platform();
    if (!guard) {
      log::error(kSchedulerLogTarget, "자동 백업 실패: " + guard.error().message);
      return AutoBackupOutcome::Poisoned;
    }
    result = check_under_lock(**guard, now);
  }
  // The lock is released before logging.
  if (result.outcome == AutoBackupOutcome::Made) log::info(kSchedulerLogTarget, "자동 백업: " + result.text);
  if (result.outcome == AutoBackupOutcome::Failed) log::error(kSchedulerLogTarget, "자동 백업 실패: " + result.text);
  return result.outcome;
}

// Sleeps before each check, so the first one comes a full interval after the start. Without a
// rounds value the loop does not end; with 0 it returns at once.
void run_scheduler(AppState& state, SchedulerClock& clock, std::optional<long> rounds) {
  for (long round = 0; !rounds || round < *rounds; ++round) {
    clock.sleep(kSchedulerInterval);
    // An exception leaving the thread's function would terminate the process; caught here, it
    // costs one round.
    try {
      (void)run_auto_backup_check(state, clock.now());
    } catch (const std::exception& fault) {
      log::error(kSchedulerLogTarget, std::string("자동 백업 실패: ") + fault.what());
    } catch (...) {
      log::error(kSchedulerLogTarget, "자동 백업 실패: unknown fault");
    }
  }
}

// Returns nothing on success and the message when the thread cannot be created. The lambda owns a
// share of the state, keeping it alive for a thread that nobody joins.
std::optional<std::string> start_scheduler_thread(std::shared_ptr<AppState> state) {
  try {
    std::thread thread([state = std::move(state)] {
      run_scheduler(*state, system_scheduler_clock());
    });
    // A name is a courtesy for debuggers: a refusal changes nothing.
    (void)pthread_setname_np(thread.native_handle(), kSchedulerThreadName);
    // Destroying a joinable std::thread terminates the process. Detaching comes after naming
    // because it gives up the native handle.
    thread.detach();
  } catch (const std::system_error& e) {
    return std::string("스케줄러 스레드 실패: ") + e.what();
  }
  return std::nullopt;
}

}  // namespace corvilex::backup
