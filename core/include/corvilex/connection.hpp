// Opening the encrypted database: the one keyed, configured connection of the
// process, the schema_version bootstrap and the cipher library's version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/keystore.hpp"

namespace corvilex::db {

inline constexpr int DB_BUSY_TIMEOUT_MS = 5000;
inline constexpr char kDbFileName[] = "corvilex.db";
inline constexpr char kWrongKeyMessage[] = "DB 키가 맞지 않습니다 (다른 PC 의 파일이거나 키 파일이 바뀜)";
inline constexpr char kDamagedDbMessage[] =
    "데이터베이스 파일(corvilex.db)이 손상되었습니다 — 백업에서 복원해야 합니다. 프로그램을 닫고 데이터 폴더의 "
    "corvilex.db 를 다른 이름으로 바꾼 뒤 다시 켜면 빈 데이터베이스로 시작하고, 그 화면에서 백업 파일로 복원할 수 "
    "있습니다";
// For a file that the key reads nothing of while it is not a whole encrypted
// database either: damaged, or another key's. The restore comes first.
inline constexpr char kDamagedOrWrongKeyMessage[] =
    "데이터베이스 파일(corvilex.db)을 열 수 없습니다 — 파일이 손상되었으면 백업에서 복원해야 합니다. 프로그램을 닫고 "
    "데이터 폴더의 corvilex.db 를 다른 이름으로 바꾼 뒤 다시 켜면 빈 데이터베이스로 시작하고, 그 화면에서 백업 파일로 "
    "복원할 수 있습니다. 손상이 아니라면 DB 키가 맞지 않습니다 (다른 PC 의 파일이거나 키 파일이 바뀜)";

// A row that breaks a CHECK or NOT NULL rule of its table: the program reads
// it tolerantly and starts. `row_id` is empty when the rows cannot be told.
struct OddRow {
  std::string table;
  std::optional<std::int64_t> row_id;

  bool operator==(const OddRow&) const = default;
};

// Opens (creating when missing, with its folders) the database file, keys it
// with the raw 32-byte key, checks that the key fits, and sets WAL journal,
// foreign keys on and the busy timeout. When the key does not fit, the file
// tells a damaged file of this key (some pages pass their HMAC check, the file
// is cut inside a page, or pages after the first decrypt with the key into
// database pages, as when the first page or its salt is damaged: Db
// kDamagedDbMessage) from another key's whole database (Crypto
// kWrongKeyMessage); anything else is Db kDamagedOrWrongKeyMessage. Never
// returns or leaves behind a connection that failed any step.
Result<Db> open_database(const std::filesystem::path& path, const keystore::DbKey& key);

// Reads every page of an open database once (quick_check): Db
// kDamagedDbMessage when the file's structure is damaged (pages, indexes,
// the file). Rows that only break a CHECK or NOT NULL rule are no damage:
// they are answered, table and row id, for the caller to log.
Result<std::vector<OddRow>> check_database_intact(Db& conn);

// Makes sure schema_version exists and answers the largest applied version, or
// 0 for a database without migrations. Errors: Db.
Result<std::int64_t> current_schema_version(Db& conn);

// The cipher library's version text ("4.6.1 community"), or nothing.
std::optional<std::string> cipher_version(Db& conn);

// The text, or "?" when there is none.
std::string or_question_mark(const std::optional<std::string>& text);

}  // namespace corvilex::db
