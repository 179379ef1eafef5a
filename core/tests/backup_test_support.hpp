// Shared helpers of the backup tests: a real encrypted database in a temporary
// data folder, students to fill it, and zip archives written with libzip.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "corvilex/connection.hpp"
#include "corvilex/keystore.hpp"
#include "corvilex/migrate.hpp"
#include "corvilex/platform.hpp"
#include "platform_test_support.hpp"

namespace corvilex::test {

// Byte i is the seed XORed with the low byte of i * 13, so a seed gives the same key in each run
// and two seeds differ at every position. With the default 0x5A the key starts 0x5A, 0x57, 0x40.
inline keystore::DbKey test_key(std::uint8_t seed = 0x5A) {
  std::array<std::uint8_t, keystore::DB_KEY_BYTES> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(seed ^ (i * 13));
  return keystore::DbKey(raw);
}

// The connection is moved out of the result, so the caller owns it and closes it by letting it go
// out of scope.
inline db::Db open_migrated(const std::filesystem::path& path, const keystore::DbKey& key) {
  auto conn = db::open_database(path, key);
  EXPECT_TRUE(conn) << conn.error().message;
  auto v = db::run_migrations(*conn);
  EXPECT_TRUE(v) << v.error().message;
  return std::move(*conn);
}

// A failed ASSERT leaves just this helper, not the test that called it, so the caller's next
// statements still run.
inline void exec_sql(db::Db& conn, const std::string& sql) {
  auto r = conn.exec(sql);
  ASSERT_TRUE(r) << sql << ": " << r.error().message;
}

// Reads the first column of the first row. ASSERT needs a void function, so a failure is recorded
// with EXPECT and -1 comes back in place of a value.
inline std::int64_t query_one(db::Db& conn, const std::string& sql) {
  auto st = conn.prepare(sql);
  EXPECT_TRUE(st) << sql << ": " << st.error().message;
  if (!st) return -1;
  auto row = st->step();
  EXPECT_TRUE(row && *row) << sql;
  return row && *row ? st->int64(0) : -1;
}

// Works like query_one for a text column, with an empty string as the answer after a recorded
// failure.
inline std::string query_text(db::Db& conn, const std::string& sql) {
  auto st = conn.prepare(sql);
  EXPECT_TRUE(st) << sql << ": " << st.error().message;
  if (!st) return {};
  auto row = st->step();
  EXPECT_TRUE(row && *row) << sql;
  return row && *row ? st->text(0) : std::string();
}

// `count` students of 2027 grade 1 named "<prefix><n>", with some padding in
// their notes so that the database has a realistic size.
inline void add_students(db::Db& conn, int count, const std::string& prefix, std::size_t note_bytes = 64) {
  // One transaction around the loop spares a commit per row, which would dominate the time for
  // large counts.
  exec_sql(conn, "BEGIN");
  auto st = conn.prepare(
      "INSERT INTO student (school_year, grade, prev_class_no, prev_class_order, name, gender, score_total, notes) "
      "VALUES (2027, 1, ?1, ?2, ?3, ?4, ?5, ?6)");
  ASSERT_TRUE(st) << st.error().message;
  const std::string note(note_bytes, 'n');
  for (int i = 0; i < count; ++i) {
    // The class runs from 1 to 10 and the order rises after ten students, so no two students of a
    // call share both. For i = 23: class 4, order 3, gender F, score 73.
    st->bind(1, i % 10 + 1).bind(2, i / 10 + 1).bind(3, prefix + std::to_string(i)).bind(4, i % 2 ? "F" : "M");
    st->bind(5, 50.0 + i % 50).bind(6, note);
    auto done = st->run();
    ASSERT_TRUE(done) << done.error().message;
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
    // round depends on this.
    st->reset();
  }
  exec_sql(conn, "COMMIT");
}

// Adds `runs` stored runs of case A for a grade of `students`, with result
// documents of the size the engine writes.
inline void add_runs(db::Db& conn, int runs, int students) {
  exec_sql(conn, "BEGIN");
  auto st = conn.prepare(
      "INSERT INTO assignment_run (school_year, grade, label, algo_version, config_json, result_json, student_ids, "
      "student_count, class_count, case_code) VALUES (2027, 1, ?1, 'v2-ts-hybrid-jqv-1', ?2, ?3, ?4, ?5, 10, 'A')");
  ASSERT_TRUE(st);
  std::string config = R"({"classCount":10,"distributeType":"HYBRID","classNames":[)";
  for (int c = 1; c <= 10; ++c) config += (c > 1 ? "," : "") + std::string("\"") + std::to_string(c) + "반\"";
  config += "]}";
  for (int r = 0; r < runs; ++r) {
    std::string map = "{";
    std::string ids = "[";
    for (int i = 1; i <= students; ++i) {
      // 7 and 10 share no factor, so ten students in a row land in ten different classes, and the
      // next run moves each student one class on. Student 3 in run 2 gives 23 % 10 + 1 = 4.
      map += (i > 1 ? "," : "") + std::string("\"") + std::to_string(i) + "\":" + std::to_string((i * 7 + r) % 10 + 1);
      ids += (i > 1 ? "," : "") + std::to_string(i);
    }
    map += "}";
    ids += "]";
    std::string stats = "[";
    // These counts are constants, not tallied from the map: ten classes of 100 match it when
    // `students` is 1000.
    for (int c = 1; c <= 10; ++c)
      stats += (c > 1 ? "," : "") + std::string(R"({"ban":)") + std::to_string(c) +
               R"(,"count":100,"male":50,"female":50,"avgScore":74.25,"special":1,"welfare":2})";
    stats += "]";
    const std::string result = R"({"studentToBan":)" + map + R"(,"banStats":)" + stats +
                               R"(,"warnings":[],"durationMs":812,"inputPrint":{"version":2}})";
    st->bind(1, "run " + std::to_string(r)).bind(2, config).bind(3, result).bind(4, ids).bind(5, students);
    auto done = st->run();
    ASSERT_TRUE(done) << done.error().message;
    st->reset();
  }
  exec_sql(conn, "COMMIT");
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A zip archive whose entries (name, bytes) are AES-256 encrypted with
// `password` (or stored plainly when it is empty).
inline void write_zip(const std::filesystem::path& path, const std::string& password,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr);
  // libzip does not copy the buffers and reads them in zip_close, so these copies must live until
  // then. The reserve keeps them in place: a growing vector would move its strings, and a short
  // string holds its bytes inside the object.
  std::vector<std::string> keep;
  keep.reserve(entries.size());
  for (const auto& [name, bytes] : entries) {
    keep.push_back(bytes);
    zip_source_t* src = zip_source_buffer(za, keep.back().data(), keep.back().size(), 0);
    // Without the overwrite flag a name already in the archive is refused with -1, so entry names
    // must differ.
    const zip_int64_t i = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0);
    if (!password.empty()) {
      ASSERT_EQ(zip_file_set_encryption(za, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, password.c_str()), 0);
    }
  }
  // The compressing, encrypting and writing happen here. After a failure `za` is still valid,
  // which lets zip_strerror read it.
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  // With an error code, a missing folder gives an empty list instead of an exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

// A plain (unencrypted) database file of the current schema with `students`
// students, made through the encrypted path and sqlcipher_export.
inline void make_plain_database(const std::filesystem::path& dir, const std::filesystem::path& plain, int students,
                                const std::string& prefix) {
  // The encrypted source is a stepping stone in `dir`. The inner scope closes its connection
  // before the file and its side files are removed.
  const auto enc = dir / "make-plain-source.db";
  auto key = test_key(0x11);
  {
    db::Db conn = open_migrated(enc, key);
    add_students(conn, students, prefix);
    exec_sql(conn, "ATTACH DATABASE '" + plain.string() + "' AS plaintext KEY ''");
    exec_sql(conn, "SELECT sqlcipher_export('plaintext')");
    exec_sql(conn, "DETACH DATABASE plaintext");
  }
  std::error_code ec;
  for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(enc.string() + s, ec);
}

}  // namespace corvilex::test
