// The automatic daily backup with an injected clock: the setting values it
// accepts, the hour rule, at most one archive a day.
#include <memory>
#include <stdexcept>

#include "backup_test_support.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/backup_scheduler.hpp"
#include "corvilex/settings.hpp"

namespace corvilex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using backup::AutoBackupOutcome;

// Builds a local time with no time zone attached, so the tests give the same result wherever they
// run. at(2026, 12, 1, 19) is 19:00 on 1 December.
time::LocalDateTime at(int y, unsigned m, unsigned d, int hh, int mm = 0) {
  return local_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm};
}

// Sleeping returns at once and moves the time forward by the same amount, so several rounds of the
// scheduler loop take no real waiting. slept_ keeps the total for the test to compare.
class FakeClock final : public backup::SchedulerClock {
 public:
  explicit FakeClock(time::LocalDateTime start) : now_(start) {}
  time::LocalDateTime now() override { return now_; }
  void sleep(seconds d) override {
    slept_ += d;
    now_ += d;
  }
  seconds slept_{0};

 private:
  time::LocalDateTime now_;
};

// Each test starts with the automatic backup on and a password set. The platform is moved into
// AppState, so the helpers below reach it through the lock, each holding it just for its own call.
class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform p;
    p.data_dir = dir_.path();
    p.db_path = dir_ / "corvilex.db";
    p.app_version = "2.2.0";
    p.db_key = test_key();
    p.conn = open_migrated(p.db_path, p.db_key);
    add_students(p.conn, 5, "s");
    state_ = std::make_unique<AppState>(std::move(p));
    set("backup.auto_enabled", "1");
    set("backup.password", "auto-password");
  }

  void set(const std::string& key, const std::string& value) {
    auto g = state_->lock_platform();
    ASSERT_TRUE(g);
    ASSERT_TRUE(set_setting((*g)->conn, key, value));
  }
  void unset(const std::string& key) {
    auto g = state_->lock_platform();
    ASSERT_TRUE(g);
    ASSERT_TRUE(delete_setting((*g)->conn, key));
  }
  std::optional<std::string> get(const std::string& key) {
    auto g = state_->lock_platform();
    EXPECT_TRUE(g);
    auto v = get_setting((*g)->conn, key);
    EXPECT_TRUE(v);
    return *v;
  }
  std::int64_t audit_rows() {
    auto g = state_->lock_platform();
    EXPECT_TRUE(g);
    return query_one((*g)->conn, "SELECT COUNT(*) FROM audit_log WHERE action = 'AUTO_BACKUP' AND target = 'backup'");
  }
  std::size_t auto_archives() {
    std::size_t n = 0;
    for (const auto& name : folder_names(dir_ / "backups")) n += name.ends_with("-auto.zip");
    return n;
  }

  TempDir dir_;
  std::unique_ptr<AppState> state_;
};

TEST_F(SchedulerTest, OnlyTrueOrOneSwitchesItOn) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"false", false}, {"TRUE", false}, {"yes", false}, {"0", false},
      {"true", true},        {"1", true},
  };
  int day = 1;
  for (const auto& [value, on] : cases) {
    SCOPED_TRACE(value.value_or("(missing)"));
    if (value) set("backup.auto_enabled", *value); else unset("backup.auto_enabled");
    // Each value gets its own day, because a backup made on a day would turn later checks of that
    // day into DoneToday. The two accepted values fall on 6 and 7 December.
    const auto outcome = backup::run_auto_backup_check(*state_, at(2026, 12, day++, 19));
    EXPECT_EQ(outcome, on ? AutoBackupOutcome::Made : AutoBackupOutcome::Off);
  }
  EXPECT_EQ(audit_rows(), 2);
}

TEST_F(SchedulerTest, NoPasswordMakesNothing) {
  unset("backup.password");
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 1, 19)), AutoBackupOutcome::NoPassword);
  set("backup.password", "");
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 1, 19)), AutoBackupOutcome::NoPassword);
  // Not even the folder exists, so the password is looked at before anything is created on disk.
  EXPECT_FALSE(fs::exists(dir_ / "backups"));
  EXPECT_EQ(audit_rows(), 0);
}

TEST_F(SchedulerTest, FirstCheckAtOrAfterTheHourMakesTheDaysOnlyArchive) {
  // Missing or unreadable hour: 18.
  for (const std::optional<std::string> hour : {std::optional<std::string>(), std::optional<std::string>("evening")}) {
    if (hour) set("backup.auto_hour", *hour); else unset("backup.auto_hour");
    // Forgets the backup of the first pass, so that the second starts from the same state. The
    // first pass, with no hour set, uses 1 December and the second, with an unreadable one, 2
    // December.
    unset("backup.last_auto_at");
    const unsigned d = hour ? 2 : 1;
    EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, d, 17, 55)), AutoBackupOutcome::NotYet);
    EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, d, 18, 0)), AutoBackupOutcome::Made);
    // The stored time is the one passed to the check, not the real clock.
    EXPECT_EQ(get("backup.last_auto_at"), time::format_timestamp(at(2026, 12, d, 18, 0)));
    EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, d, 18, 5)), AutoBackupOutcome::DoneToday);
    EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, d, 23, 55)), AutoBackupOutcome::DoneToday);
  }
  EXPECT_EQ(audit_rows(), 2);
  EXPECT_GE(auto_archives(), 1u);  // two made within one second share a name
}

TEST_F(SchedulerTest, YesterdaysBackupDoesNotCountToday) {
  set("backup.auto_hour", "7");
  set("backup.last_auto_at", "2026-12-09 23:59:59");
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 10, 6, 59)), AutoBackupOutcome::NotYet);
  // Only about seven hours after the last backup, yet one is made: the calendar date counts, not
  // the time elapsed.
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 10, 7, 3)), AutoBackupOutcome::Made);
  EXPECT_EQ(get("backup.last_auto_at"), "2026-12-10 07:03:00");
  set("backup.last_auto_at", "2026-12-10 00:00:00 anything after the date");
  // Text after the date does not matter, as the stored value still counts as a backup of 10
  // December.
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 10, 12)), AutoBackupOutcome::DoneToday);
}

TEST_F(SchedulerTest, HourZeroQualifiesEveryCheckAndTwentyFourNone) {
  set("backup.auto_hour", "0");
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 10, 0, 5)), AutoBackupOutcome::Made);
  set("backup.auto_hour", "24");
  // The hour of a day goes up to 23, so 24 is not reached even at 23:59. The check uses the next
  // day because the backup above would otherwise give DoneToday.
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 11, 23, 59)), AutoBackupOutcome::NotYet);
}

TEST_F(SchedulerTest, StartedAtEightPmTheFirstWakeFiveMinutesLaterMakesIt) {
  FakeClock clock(at(2026, 12, 10, 20, 0));
  backup::run_scheduler(*state_, clock, 3);
  // Three rounds of 300 s. Each round sleeps first and then checks, so the checks fall at 20:05,
  // 20:10 and 20:15; the first makes the archive and the other two find it done.
  EXPECT_EQ(clock.slept_, seconds(900));
  EXPECT_EQ(get("backup.last_auto_at"), "2026-12-10 20:05:00");
  EXPECT_EQ(audit_rows(), 1);
  EXPECT_EQ(auto_archives(), 1u);
}

TEST_F(SchedulerTest, PoisonedLockIsAFailedCheckAndTheLoopGoesOn) {
  {
    // The block ends the guard after poisoning, so the check below meets a free lock that is
    // marked as poisoned.
    auto g = state_->lock_platform();
    ASSERT_TRUE(g);
    g->poison();
  }
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 10, 19)), AutoBackupOutcome::Poisoned);
  FakeClock clock(at(2026, 12, 10, 19));
  backup::run_scheduler(*state_, clock, 2);  // returns after its rounds: nothing thrown, nothing made
  EXPECT_FALSE(fs::exists(dir_ / "backups"));
}

TEST_F(SchedulerTest, FailedBackupIsRetriedAtTheNextWake) {
  // A file where the backups folder should be makes the backup fail.
  write_file(dir_ / "backups", "not a folder");
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 10, 19)), AutoBackupOutcome::Failed);
  // A failed backup must not store a time, or the next check would answer DoneToday and the day
  // would go without an archive.
  EXPECT_EQ(get("backup.last_auto_at"), std::nullopt);
  fs::remove(dir_ / "backups");
  EXPECT_EQ(backup::run_auto_backup_check(*state_, at(2026, 12, 10, 19, 5)), AutoBackupOutcome::Made);
}

TEST_F(SchedulerTest, ThreadStartsWithItsShortName) {
  // Linux allows 16 bytes for a thread name including the closing NUL, which leaves 15 characters.
  EXPECT_LE(std::string_view(backup::kSchedulerThreadName).size(), 15u);
  // The started thread sleeps 300 s first; it is detached and ends with the process.
  EXPECT_EQ(backup::start_scheduler_thread(std::make_shared<AppState>(Platform{})), std::nullopt);
}

}  // namespace
}  // namespace corvilex::test
