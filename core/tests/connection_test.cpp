#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "corvilex/connection.hpp"
#include "corvilex/keystore.hpp"
#include "corvilex/migrate.hpp"
#include "platform_test_support.hpp"

namespace fs = std::filesystem;
using namespace corvilex;
using corvilex::keystore::DbKey;
using corvilex::keystore::MachineKeyWrap;

namespace {

DbKey key_of(std::uint8_t seed) {
  std::array<std::uint8_t, 32> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(seed + i * 7);
  return DbKey(raw);
}

std::int64_t query_int(db::Db& conn, const char* sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << sql;
  EXPECT_TRUE(stmt->step().value_or(false)) << sql;
  return stmt->int64(0);
}

std::string query_text(db::Db& conn, const char* sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << sql;
  EXPECT_TRUE(stmt->step().value_or(false)) << sql;
  return stmt->text(0);
}

std::string first_bytes(const fs::path& file, std::size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

TEST(OpenDatabase, NewFileIsEncryptedConfiguredAndReopensOnlyWithItsKey) {
  test::TempDir dir;
  const fs::path path = dir.path() / "nested" / "deeper" / "corvilex.db";
  {
    auto conn = db::open_database(path, key_of(1));
    ASSERT_TRUE(conn) << conn.error().message;
    EXPECT_EQ(query_text(*conn, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_text(*conn, "PRAGMA synchronous"), "1");  // NORMAL
    EXPECT_EQ(query_int(*conn, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(query_int(*conn, "PRAGMA busy_timeout"), db::DB_BUSY_TIMEOUT_MS);
    EXPECT_EQ(db::current_schema_version(*conn).value(), 0);
    const auto version = db::cipher_version(*conn);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->front(), '4');
    ASSERT_TRUE(conn->exec("CREATE TABLE note (v TEXT NOT NULL); INSERT INTO note (v) VALUES ('한글 비밀');"));
  }
  // Closed: the whole database is in the main file now.
  EXPECT_FALSE(fs::exists(path.string() + "-wal"));
  const std::string head = first_bytes(path, 16);
  ASSERT_EQ(head.size(), 16u);
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));
  std::ifstream raw(path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_EQ(whole.find("한글 비밀"), std::string::npos);
  EXPECT_EQ(whole.find("CREATE TABLE note"), std::string::npos);

  {
    auto again = db::open_database(path, key_of(1));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(query_text(*again, "SELECT v FROM note"), "한글 비밀");
  }
  auto wrong = db::open_database(path, key_of(2));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), (PlatformError{"DB 키가 맞지 않습니다 (다른 PC 의 파일이거나 키 파일이 바뀜)", ErrorKind::Crypto}));
  // The refused open left nothing open: the right key still opens at once.
  EXPECT_TRUE(db::open_database(path, key_of(1)));
}

TEST(OpenDatabase, PlainSqliteFileIsRefusedWithTheKeyMessage) {
  test::TempDir dir;
  const fs::path path = dir / "plain.db";
  {
    auto plain = db::Db::open(path);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
  }
  auto conn = db::open_database(path, key_of(1));
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().kind, ErrorKind::Crypto);
  EXPECT_EQ(conn.error().message, "DB 키가 맞지 않습니다 (다른 PC 의 파일이거나 키 파일이 바뀜)");
  // The plain file itself is untouched and still readable without a key.
  auto plain = db::Db::open(path);
  ASSERT_TRUE(plain);
  EXPECT_EQ(query_int(*plain, "SELECT v FROM t"), 1);
}

TEST(OpenDatabase, FolderThatCannotBeCreatedIsAnIoError) {
  test::TempDir dir;
  std::ofstream(dir / "blocker") << "a file where a folder should be";
  auto conn = db::open_database(dir / "blocker" / "corvilex.db", key_of(1));
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().kind, ErrorKind::Io);
  EXPECT_FALSE(conn.error().message.empty());
}

TEST(OpenDatabase, CurrentSchemaVersionCreatesItsTableAndReadsTheLargestVersion) {
  test::TempDir dir;
  auto conn = db::open_database(dir / "corvilex.db", key_of(3));
  ASSERT_TRUE(conn);
  EXPECT_EQ(db::current_schema_version(*conn).value(), 0);
  EXPECT_EQ(query_int(*conn, "SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'"), 1);
  ASSERT_TRUE(conn->exec("INSERT INTO schema_version (version) VALUES (1), (3), (2)"));
  EXPECT_EQ(db::current_schema_version(*conn).value(), 3);
}

TEST(OpenDatabase, OrQuestionMark) {
  EXPECT_EQ(db::or_question_mark(std::nullopt), "?");
  EXPECT_EQ(db::or_question_mark(std::string("4.6.1 community")), "4.6.1 community");
}

TEST(OpenDatabase, KeyFromTheKeyStoreOpensAndMigratesAfterARestart) {
  test::TempDir dir;
  const MachineKeyWrap wrap("machine-a", "entropy.for.tests.only.xxxxxxxx");
  {
    auto key = keystore::load_or_create_db_key(dir.path(), wrap);
    ASSERT_TRUE(key) << key.error().message;
    auto conn = db::open_database(dir / db::kDbFileName, *key);
    ASSERT_TRUE(conn) << conn.error().message;
    EXPECT_EQ(db::run_migrations(*conn).value(), 3);
  }
  auto key = keystore::load_or_create_db_key(dir.path(), wrap);
  ASSERT_TRUE(key);
  auto conn = db::open_database(dir / db::kDbFileName, *key);
  ASSERT_TRUE(conn) << conn.error().message;
  EXPECT_EQ(db::current_schema_version(*conn).value(), 3);
}
