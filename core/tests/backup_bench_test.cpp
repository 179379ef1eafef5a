// Benchmark of a backup and a restore of a realistic database (a grade of
// 1,000 students and 20 stored runs). Disabled in the test suite: run it with
// scripts/bench-backup.sh, which prints the figures. It asserts nothing about time.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "backup_test_support.hpp"
#include "corvilex/backup.hpp"

namespace corvilex::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Stats {
  double min, median, max;
};
Stats stats_of(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2], ms.back()};
}

TEST(BackupBenchmark, DISABLED_BackupAndRestoreOfAThousandStudentGrade) {
  TempDir dir;
  Platform p;
  p.data_dir = dir.path();
  p.db_path = dir / "corvilex.db";
  p.app_version = "2.2.0";
  p.db_key = test_key();
  p.conn = open_migrated(p.db_path, p.db_key);
  add_students(p.conn, 1000, "학생", 200);
  add_runs(p.conn, 20, 1000);
  p.session = SessionUser{1, "admin", std::nullopt, Role::Admin, false};
  exec_sql(p.conn, "PRAGMA wal_checkpoint(TRUNCATE)");
  const auto db_bytes = fs::file_size(p.db_path);

  constexpr int kRounds = 20;
  std::vector<double> backup_ms, restore_ms;
  std::uintmax_t archive_bytes = 0;
  fs::path archive;
  for (int i = 0; i < kRounds; ++i) {
    const auto t0 = Clock::now();
    auto info = backup::create_backup(p.conn, p.data_dir, "benchmark-password", false, "2.2.0");
    const auto t1 = Clock::now();
    ASSERT_TRUE(info) << info.error().message;
    backup_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    archive = dir / "backups" / info->file_name;
    archive_bytes = fs::file_size(archive);
    // Keep one archive per round: the next backup of the same second would replace it.
    fs::rename(archive, dir / ("bench-" + std::to_string(i) + ".zip"));
    archive = dir / ("bench-" + std::to_string(i) + ".zip");
  }
  for (int i = 0; i < kRounds; ++i) {
    p.session = SessionUser{1, "admin", std::nullopt, Role::Admin, false};
    const auto t0 = Clock::now();
    auto restored = backup::restore_platform(p, archive, "benchmark-password");
    const auto t1 = Clock::now();
    ASSERT_TRUE(restored) << restored.error().message;
    restore_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    for (const auto& name : folder_names(dir.path()))
      if (name.find(".pre-restore-") != std::string::npos) backup::remove_db_files(dir / name);
  }
  const Stats b = stats_of(backup_ms), r = stats_of(restore_ms);
  std::printf("database %.1f MiB, archive %.1f MiB\n", db_bytes / 1048576.0, archive_bytes / 1048576.0);
  std::printf("backup  (%d rounds): min %.0f ms, median %.0f ms, max %.0f ms\n", kRounds, b.min, b.median, b.max);
  std::printf("restore (%d rounds): min %.0f ms, median %.0f ms, max %.0f ms\n", kRounds, r.min, r.median, r.max);
}

}  // namespace
}  // namespace corvilex::test
