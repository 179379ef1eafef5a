/*
 * Runs the database wrapper against a real file: a transaction left without commit loses its row,
 * a committed one keeps it, and faulty SQL and a broken NOT NULL rule come back as errors with
 * SQLite's own wording.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "corvilex/db.hpp"

namespace fs = std::filesystem;
using corvilex::ErrorKind;
using corvilex::db::Db;
using corvilex::db::Transaction;

TEST(DbWrapper, TransactionRollsBackUnlessCommitted) {
  const fs::path dir = fs::temp_directory_path() / "corvilex-db-wrapper";
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto db = Db::open(dir / "t.db");
  ASSERT_TRUE(db) << db.error().message;
  ASSERT_TRUE(db->exec("CREATE TABLE t (v INTEGER NOT NULL)"));
  {
    // No commit follows, so the destructor rolls back and the row with 1 is gone.
    Transaction tx(*db);
    ASSERT_TRUE(tx.begun());
    ASSERT_TRUE(db->exec("INSERT INTO t (v) VALUES (1)"));
  }
  {
    Transaction tx(*db);
    auto st = db->prepare("INSERT INTO t (v) VALUES (?1)");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind(1, 7).run());
    ASSERT_TRUE(tx.commit());
  }
  auto q = db->prepare("SELECT v FROM t ORDER BY v");
  ASSERT_TRUE(q);
  ASSERT_EQ(q->step().value(), true);
  EXPECT_EQ(q->int32(0), 7);
  // The second step finds no row, which proves that 7 is alone in the table.
  EXPECT_EQ(q->step().value(), false);

  auto bad = db->prepare("SELEC nonsense");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Db);
  EXPECT_NE(bad.error().message.find("syntax"), std::string::npos);
  auto nn = db->prepare("INSERT INTO t (v) VALUES (?1)");
  ASSERT_TRUE(nn);
  auto r = nn->bind_null(1).run();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("NOT NULL"), std::string::npos);
  fs::remove_all(dir);
}
