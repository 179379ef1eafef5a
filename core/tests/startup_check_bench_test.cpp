// Benchmark of the start-up check of the database (quick_check, and the full
// integrity check for comparison) on grades of 400 and 3,000 students with
// 20 stored runs each, and of 3,000 students with 300 runs. Disabled in the test suite: run it with
// scripts/bench-startup-check.sh, which prints the figures. It asserts nothing
// about time.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "backup_test_support.hpp"
#include "corvilex/connection.hpp"

namespace corvilex::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median_ms(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

TEST(StartupCheckBenchmark, DISABLED_QuickCheckAt400And3000Students) {
  // The last one is a heavy database: a year of runs kept.
  for (const auto [students, runs] : {std::pair{400, 20}, std::pair{3000, 20}, std::pair{3000, 300}}) {
    TempDir dir;
    const fs::path path = dir / ("corvilex-" + std::to_string(students) + "-" + std::to_string(runs) + ".db");
    {
      db::Db conn = open_migrated(path, test_key());
      add_students(conn, students, "학생", 200);
      add_runs(conn, runs, students);
      exec_sql(conn, "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    constexpr int kRounds = 30;
    std::vector<double> open_ms, quick_ms, full_ms;
    // Each check on a connection of its own, whose page cache is empty, as at a start.
    for (int i = 0; i < kRounds; ++i) {
      const auto t0 = Clock::now();
      auto conn = db::open_database(path, test_key());
      const auto t1 = Clock::now();
      ASSERT_TRUE(conn);
      auto odd = db::check_database_intact(*conn);
      const auto t2 = Clock::now();
      ASSERT_TRUE(odd && odd->empty());
      auto other = db::open_database(path, test_key());
      ASSERT_TRUE(other);
      const auto t3 = Clock::now();
      exec_sql(*other, "PRAGMA integrity_check");
      const auto t4 = Clock::now();
      open_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      quick_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      full_ms.push_back(std::chrono::duration<double, std::milli>(t4 - t3).count());
    }
    std::printf("students %d, runs %d, database %.1f MiB: open %.1f ms, quick_check %.1f ms, integrity_check %.1f ms (medians "
                "of %d)\n",
                students, runs, fs::file_size(path) / 1048576.0, median_ms(open_ms), median_ms(quick_ms), median_ms(full_ms),
                kRounds);
  }
}

}  // namespace
}  // namespace corvilex::test
