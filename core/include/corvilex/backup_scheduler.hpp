// The automatic daily backup: a background thread that wakes every 300
// seconds and, when the setting is on and a backup password is stored, makes
// at most one "-auto" archive a day, at the first check at or after the
// configured local hour. Its whole backup runs under the platform lock.
//
// The thread keeps no state between wakes: whether the day's backup exists is
// read from backup.last_auto_at each time.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "corvilex/platform.hpp"
#include "corvilex/time.hpp"

namespace corvilex::backup {

inline constexpr std::chrono::seconds kSchedulerInterval{300};
inline constexpr std::int32_t kDefaultAutoBackupHour = 18;
// Linux keeps at most 15 bytes of a thread name.
inline constexpr char kSchedulerThreadName[] = "corvilex-sched";
inline constexpr char kSchedulerLogTarget[] = "corvilex_lib";

// What one wake did.
enum class AutoBackupOutcome {
  Poisoned,    // the platform lock is poisoned (logged as a failure)
  Off,         // backup.auto_enabled is not on
  NoPassword,  // no backup password (silent)
  NotYet,      // before the configured hour
  DoneToday,   // backup.last_auto_at is today
  Made,        // an archive was made and recorded
  Failed,      // a step failed (logged)
};

// The clock of the scheduler: local wall-clock time and the wait between wakes.
class SchedulerClock {
 public:
  virtual ~SchedulerClock() = default;
  virtual time::LocalDateTime now() = 0;
  virtual void sleep(std::chrono::seconds duration) = 0;
};

// The machine's local clock and a real sleep.
SchedulerClock& system_scheduler_clock();

// One wake after the sleep: takes the lock and decides by the settings and
// `now` whether to make the day's archive; makes it, records
// backup.last_auto_at and the AUTO_BACKUP audit row, and logs the outcome.
AutoBackupOutcome run_auto_backup_check(AppState& state, time::LocalDateTime now);

// The thread's body: sleep, check, forever (or `rounds` times, for tests).
// A fault inside a check poisons the lock (the guard sees it unwind) and is
// logged; the loop goes on.
void run_scheduler(AppState& state, SchedulerClock& clock, std::optional<long> rounds = std::nullopt);

// Starts the detached thread over the state. Naming the thread never fails the
// start. Answers "스케줄러 스레드 실패: {}" when the thread cannot be started.
std::optional<std::string> start_scheduler_thread(std::shared_ptr<AppState> state);

}  // namespace corvilex::backup
