// Benchmark of the roster commands on a 1,000-student grade, through the real
// dispatcher on a real encrypted database on disk. Run by hand
// (scripts/bench-roster.sh); prints milliseconds per call.
//
//   roster_bench [folder]   the database goes into a fresh folder inside
//                           `folder` (default: the system's temporary folder)
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "corvilex/connection.hpp"
#include "corvilex/migrate.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/roster_students.hpp"
#include "dispatch/table.hpp"

using corvilex::host::dispatch::Json;
namespace fs = std::filesystem;

namespace {

constexpr int kStudents = 1000;
constexpr int kClasses = 10;
constexpr int kYear = 2027;
constexpr int kGrade = 3;

using Clock = std::chrono::steady_clock;

// Collects one duration in milliseconds for each measured call and prints a single summary row.
// print sorts a copy, so ms keeps the order of the calls. At least one sample must be present,
// since the mean divides by the count and the row reads the first and last elements.
struct Stats {
  std::vector<double> ms;
  void print(const char* what, std::size_t bytes = 0) const {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    const double mean = std::accumulate(s.begin(), s.end(), 0.0) / static_cast<double>(s.size());
    // Picks a sample by rank, without interpolation: the position p * (n - 1) is cut to a whole
    // number. With 50 samples the median is index 24 (from 24.5) and p95 is index 46 (from 46.55)
    // of the sorted values.
    auto pct = [&](double p) { return s[static_cast<std::size_t>(p * static_cast<double>(s.size() - 1))]; };
    std::printf("%-34s n=%-4zu median %7.3f  mean %7.3f  p95 %7.3f  min %7.3f  max %7.3f ms", what, s.size(),
                pct(0.5), mean, pct(0.95), s.front(), s.back());
    if (bytes) std::printf("  (%zu bytes)", bytes);
    std::printf("\n");
  }
};

// Builds one student as a command argument. Most fields depend on the zero-based index alone, so
// the same index gives the same values again; only the two request lists draw from rng, and they
// differ from call to call.
Json upsert(std::mt19937& rng, int index) {
  std::uniform_int_distribution<int> any(1, kStudents);
  std::uniform_int_distribution<int> few(0, 2);
  Json same = Json::array(), diff = Json::array(), twins = Json::array();
  // The loop's start value is drawn once, giving zero to two ids; the same id may be drawn twice.
  for (int k = few(rng); k > 0; --k) same.push_back(any(rng));
  for (int k = few(rng); k > 0; --k) diff.push_back(any(rng));
  if (index % 50 == 0) twins.push_back(index + 2);  // ids start at 1: the next student
  // Deals students out over the classes in turn, while the order in class grows by one every ten
  // students. Index 237 gets class 8 and order 24.
  const int cls = index % kClasses + 1;
  // Scores cycle between 50.0 and 99.9: index 20 gives 740 % 500 = 240, hence 74.0. Where a field
  // is text or null, both arms of the conditional are wrapped in Json because they need a common
  // type.
  return Json{{"prevClassNo", cls},
              {"prevClassOrder", index / kClasses + 1},
              {"name", "학생" + std::to_string(index)},
              {"gender", index % 2 ? "M" : "F"},
              {"scoreTotal", 50.0 + (index * 37 % 500) / 10.0},
              {"birthDate", "20140101"},
              {"address", "서울특별시 어딘가 " + std::to_string(index)},
              {"phone", "010-0000-" + std::to_string(1000 + index)},
              {"prevSchool", nullptr},
              {"engName", nullptr},
              {"engLevel", index % 3 ? Json("A") : Json(nullptr)},
              {"vietLevel", nullptr},
              {"studentNo", std::to_string(30000 + index)},
              {"prevClassName", nullptr},
              {"twinIds", twins},
              {"sameBanIds", same},
              {"diffBanIds", diff},
              {"guideScore", index % 4},
              {"guideNote", index % 4 ? Json("참고") : Json(nullptr)},
              {"studyScore", index % 3},
              {"studyNote", index % 3 ? Json("참고") : Json(nullptr)},
              {"specialEdu", index % 40 == 0},
              {"specialNote", index % 40 == 0 ? Json("특수교육") : Json(nullptr)},
              {"transferType", nullptr},
              {"multiCulture", index % 17 == 0},
              {"otherFlag", false},
              {"welfare", index % 11 == 0},
              {"teacherChild", false},
              {"notes", nullptr},
              {"confirmed", index % 2 == 0},
              {"excluded", false}};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path dir = base / ("corvilex-roster-bench-" + std::to_string(::getpid()));
  // Process ids recur, and a run that ends early leaves its folder behind, so an old folder of the
  // same name is cleared first to start from an empty database.
  fs::remove_all(dir);
  fs::create_directories(dir);

  corvilex::Platform p;
  p.data_dir = dir;
  p.db_path = dir / corvilex::db::kDbFileName;
  p.app_version = "bench";
  std::array<std::uint8_t, corvilex::keystore::DB_KEY_BYTES> raw{};
  // The constant seed gives the same key bytes in every run; each byte is the low eight bits of
  // one draw.
  std::mt19937 key_rng(7);
  for (auto& b : raw) b = static_cast<std::uint8_t>(key_rng());
  p.db_key = corvilex::keystore::DbKey(raw);
  auto conn = corvilex::db::open_database(p.db_path, p.db_key);
  if (!conn) {
    std::fprintf(stderr, "open: %s\n", conn.error().message.c_str());
    return 1;
  }
  p.conn = std::move(*conn);
  if (auto m = corvilex::db::run_migrations(p.conn); !m) {
    std::fprintf(stderr, "migrate: %s\n", m.error().message.c_str());
    return 1;
  }
  // The session is filled in directly instead of through auth_login, because commands such as
  // groups_create are registered with a guard. It must be set before p is moved into the state
  // below.
  p.session = corvilex::SessionUser{1, "admin", std::nullopt, corvilex::Role::Admin, false};
  auto slot = std::make_shared<corvilex::host::dispatch::StateSlot>();
  // p is moved from here on. Later code reaches the connection through the slot, and the path
  // printed below is built from dir.
  slot->register_app_state(std::make_shared<corvilex::AppState>(std::move(p)));
  const auto handler = corvilex::host::dispatch::make_command_handler(slot);

  // Sends one command through the dispatcher and returns its JSON text. The clock covers the
  // handler call alone, as the argument text is built before run is entered. A refused command
  // ends the program, so failed calls never reach the printed figures.
  auto run = [&](const char* command, const std::string& args, double* ms = nullptr) {
    const auto t0 = Clock::now();
    auto reply = handler(command, args);
    const auto t1 = Clock::now();
    if (ms) *ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (!reply.ok) {
      std::fprintf(stderr, "%s failed: %s\n", command, reply.json.c_str());
      std::exit(1);
    }
    return reply.json;
  };

  std::printf("database: %s\n", (dir / corvilex::db::kDbFileName).c_str());
  // One seeded generator feeds the students, the groups and the updates in sequence, so an extra
  // draw anywhere shifts all the data that follows.
  std::mt19937 rng(20271203);

  // The grade: 1,000 students with requests (ids 1..1000 in a fresh database).
  Json rows = Json::array();
  for (int i = 0; i < kStudents; ++i) rows.push_back(upsert(rng, i));
  // The inner part of an object, without braces, so each command can add its own keys after it.
  const std::string scope = "\"schoolYear\":" + std::to_string(kYear) + ",\"grade\":" + std::to_string(kGrade);
  double replace_ms = 0;
  run("students_replace", "{" + scope + ",\"rows\":" + rows.dump() + "}", &replace_ms);
  std::printf("%-34s %.3f ms\n", "students_replace (1,000 rows)", replace_ms);

  // Non-overlap groups: a few hand-made ones and the automatic attribute groups.
  std::uniform_int_distribution<int> any(1, kStudents);
  for (int g = 0; g < 24; ++g) {
    Json members = Json::array();
    // The first four groups draw 60 members each, the other twenty between 2 and 7: g = 4 gives 6,
    // g = 6 gives 2. Draws can repeat an id, so a group may have fewer distinct members.
    const int size = g < 4 ? 60 : 2 + g % 6;
    for (int k = 0; k < size; ++k) members.push_back(any(rng));
    run("groups_create", "{" + scope + ",\"group\":" +
                             Json{{"groupCode", "그룹" + std::to_string(g)}, {"description", nullptr},
                                  {"memberIds", members}}
                                 .dump() +
                             "}");
  }

  // Warm-up, then the measured calls.
  const std::string list_args = "{" + scope + "}";
  // This call is not timed; it also supplies the answer's size for the printed row.
  std::size_t list_bytes = run("students_list", list_args).size();
  Stats list;
  // emplace_back returns a reference to the new element. Its address is used only within this
  // call, before the next emplace_back can move the vector's storage.
  for (int i = 0; i < 50; ++i) run("students_list", list_args, &list.ms.emplace_back());
  list.print("students_list (1,000 students)", list_bytes);
  // The same read without the wire: query and row mapping alone.
  Stats read;
  for (int i = 0; i < 50; ++i) {
    // Taken before the clock starts, so waiting for the lock is not measured, and released at the
    // end of each pass.
    auto guard = slot->try_app_state()->lock_platform();
    const auto t0 = Clock::now();
    auto students = corvilex::list_students((*guard)->conn, kYear, kGrade);
    read.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // Expects the full grade, so this loop has to stay ahead of the deletions.
    if (!students || students->size() != kStudents) return 1;
  }
  read.print("  of which query and row mapping");

  Stats update;
  for (int i = 0; i < 200; ++i) {
    // 7 and 1,000 share no factor, so the 200 updates hit 200 different students. For i = 143 the
    // id is 1 + 1001 % 1000 = 2.
    const int id = 1 + (i * 7) % kStudents;
    // id - 1 turns the id back into the index the student was built from, so the index-based
    // fields keep their values; the phone number and the drawn requests change.
    Json u = upsert(rng, id - 1);
    u["phone"] = "010-9999-" + std::to_string(i);
    run("students_update", "{\"id\":" + std::to_string(id) + ",\"student\":" + u.dump() + "}",
        &update.ms.emplace_back());
  }
  update.print("students_update");

  // Small ids have digits that occur in many stored lists (4 also finds 14,
  // 40, 400, ...): the worst case of the clean-up's pre-filter.
  Stats del_small, del_spread;
  for (int id = 1; id <= 20; ++id)
    run("students_delete", "{\"id\":" + std::to_string(id) + "}", &del_small.ms.emplace_back());
  // Runs from 502 to 897 in steps of five, clear of ids 1 to 20, so no student is deleted twice
  // and 900 of the 1,000 remain.
  for (int i = 0; i < 80; ++i)
    run("students_delete", "{\"id\":" + std::to_string(502 + i * 5) + "}", &del_spread.ms.emplace_back());
  del_small.print("students_delete (ids 1-20)");
  del_spread.print("students_delete (ids 502-897)");
  std::printf("students left: %zu\n", Json::parse(run("students_list", list_args)).size());
  slot.reset();
  fs::remove_all(dir);
  return 0;
}
