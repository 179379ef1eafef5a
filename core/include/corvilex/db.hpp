// Thin RAII wrapper over one SQLCipher connection, its statements and transactions.
// Every failure comes back as a PlatformError of kind Db with sqlite3_errmsg's text,
// except a full disk, which is told in Korean (kDiskFullMessage).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvilex/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace corvilex::db {

class Db;

// A write that failed because the disk (or the database's size limit) is full.
// The failed statement, and the transaction it was in, are rolled back.
inline constexpr char kDiskFullMessage[] =
    "디스크 공간이 부족합니다 — 이번 작업의 내용은 하나도 저장되지 않았고, 그 전에 저장된 내용은 그대로 있습니다. "
    "디스크 공간을 비운 뒤 다시 해 주세요";

// A prepared statement. Parameters are numbered from 1 (?1, ?2, ...). Bind
// failures are remembered and reported by the next step().
class Stmt {
 public:
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&& other) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Stmt& bind(int index, double value);
  Stmt& bind(int index, std::string_view value);
  Stmt& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Stmt& bind_blob(int index, const void* data, std::size_t size);
  Stmt& bind_null(int index);
  template <class T>
  Stmt& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Runs to completion, ignoring rows; for writes.
  Status run();
  // Clears bindings and rewinds, so the statement can run again.
  void reset();

  bool is_null(int column) const;
  std::int64_t int64(int column) const;
  int int32(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::string> opt_text(int column) const;
  std::optional<std::int64_t> opt_int64(int column) const;
  std::optional<double> opt_real(int column) const;
  int column_count() const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Db;
  Stmt(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::optional<PlatformError> bind_error_;
  void note_bind(int rc);
};

// One open connection; closed on destruction.
class Db {
 public:
  Db() = default;
  Db(Db&& other) noexcept;
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // Opens (creating when missing) the file read-write, without keying it.
  static Result<Db> open(const std::filesystem::path& path);

  Result<Stmt> prepare(std::string_view sql);
  // Executes one or more statements as a batch.
  Status exec(std::string_view sql);

  std::int64_t last_insert_rowid() const;
  int changes() const;
  std::string errmsg() const;
  bool is_open() const { return db_ != nullptr; }
  void close();

  sqlite3* handle() const { return db_; }

 private:
  explicit Db(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// The engine's last failure on `db` as a Db PlatformError (a full disk in
// Korean words).
PlatformError last_error(const Db& db);

// BEGIN in the constructor (check ok()), ROLLBACK in the destructor unless committed.
class Transaction {
 public:
  explicit Transaction(Db& db, bool immediate = true);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // The result of BEGIN.
  const Status& begun() const { return begun_; }
  Status commit();

 private:
  Db& db_;
  Status begun_;
  bool done_ = false;
};

namespace detail {
template <class T>
struct RowRead {
  using type = T;
  static constexpr bool fallible = false;
};
template <class T>
struct RowRead<Result<T>> {
  using type = T;
  static constexpr bool fallible = true;
};
}  // namespace detail

// Steps `st` to the end and reads every row with `read_row(st)`, which gives
// the record or a Result of it. A failing step or read answers that error:
// there is no partial list.
template <class F>
auto collect_rows(Stmt& st, F&& read_row)
    -> Result<std::vector<typename detail::RowRead<std::decay_t<std::invoke_result_t<F&, Stmt&>>>::type>> {
  using Read = detail::RowRead<std::decay_t<std::invoke_result_t<F&, Stmt&>>>;
  std::vector<typename Read::type> out;
  for (;;) {
    auto row = st.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    if constexpr (Read::fallible) {
      auto record = read_row(st);
      if (!record) return std::unexpected(record.error());
      out.push_back(std::move(*record));
    } else {
      out.push_back(read_row(st));
    }
  }
  return out;
}

}  // namespace corvilex::db
