// Thin RAII wrapper over one SQLCipher connection, its statements and transactions.
// Every failure comes back as a PlatformError of kind Db. The common failures a
// user can meet (full disk, memory, a busy or read-only file, I/O errors,
// damage) are told in Korean, the engine's English text going to the log; any
// other failure keeps sqlite3_errmsg's text.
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
// The engine ran out of memory (SQLITE_NOMEM).
inline constexpr char kOutOfMemoryMessage[] =
    "메모리가 부족합니다 — 이번 작업은 끝나지 않았습니다. 다른 프로그램을 닫은 뒤 다시 해 주세요";
// Another connection held the file past the busy timeout (SQLITE_BUSY, SQLITE_LOCKED).
inline constexpr char kDbBusyMessage[] =
    "다른 작업이 데이터베이스를 쓰고 있어 이번 작업을 하지 못했습니다 — 잠시 뒤 다시 해 주세요";
// The file or its folder cannot be written (SQLITE_READONLY).
inline constexpr char kDbReadOnlyMessage[] =
    "데이터베이스 파일에 쓸 수 없습니다 — 이번 작업은 저장되지 않았습니다. 데이터 폴더와 그 안의 파일이 읽기 "
    "전용이 아닌지 확인해 주세요";
// Reading or writing the file failed for another reason than a full disk (SQLITE_IOERR).
inline constexpr char kDbIoErrorMessage[] =
    "데이터베이스 파일을 읽거나 쓰는 중에 오류가 났습니다 — 이번 작업은 끝나지 않았습니다. 프로그램을 다시 켜 "
    "보고, 되풀이되면 위 문구를 그대로 고객센터에 알려 주세요";
// A page read while the program runs is damaged (SQLITE_CORRUPT).
inline constexpr char kDbDamagedAtRunMessage[] =
    "데이터베이스 파일이 손상되어 읽지 못했습니다 — 프로그램을 다시 켜면 파일을 검사하고, 손상되었으면 백업에서 "
    "복원하는 방법을 알려 줍니다";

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

// The engine's last failure on `db` as a Db PlatformError (the common
// failures in Korean words).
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
