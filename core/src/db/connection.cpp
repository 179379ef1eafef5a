#include "corvilex/connection.hpp"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corvilex/durable_file.hpp"

namespace corvilex::db {

namespace {

constexpr char kKeyStatementHead[] = "PRAGMA key = \"x'";  // 16 characters
constexpr char kKeyStatementTail[] = "'\";";
constexpr char kKeyCheckSql[] = "SELECT count(*) FROM sqlite_master";
constexpr char kJournalModeSql[] = "PRAGMA journal_mode = WAL";
// With the write-ahead log, NORMAL syncs at checkpoints instead of at every
// commit: the file stays consistent through a crash or a power cut, and at
// worst the last commits before a power cut are gone. A commit no longer waits
// for the disk, which was most of the time of every changing command (a whole
// grade uploaded student by student waited seconds for it).
constexpr char kSynchronousSql[] = "PRAGMA synchronous = NORMAL";
constexpr char kForeignKeysSql[] = "PRAGMA foreign_keys = ON";
constexpr char kCreateSchemaVersionSql[] =
    "CREATE TABLE IF NOT EXISTS schema_version ("
    "version INTEGER PRIMARY KEY, "
    "applied_at TEXT NOT NULL DEFAULT (datetime('now')))";
constexpr char kSelectSchemaVersionSql[] = "SELECT COALESCE(MAX(version), 0) FROM schema_version";
constexpr char kCipherVersionSql[] = "PRAGMA cipher_version";
constexpr char kCipherIntegrityCheckSql[] = "PRAGMA cipher_integrity_check";
// SQLCipher 4's page size, which this program never changes.
constexpr std::uintmax_t kCipherPageBytes = 4096;
// Every finding, not only the first hundred: a hundred odd rows must not hide
// damage found after them.
constexpr char kQuickCheckSql[] = "PRAGMA quick_check(1000000)";

static_assert(sizeof(kKeyStatementHead) - 1 == 16);

// Keys the connection with the raw key. The statement text holds the key, so
// it is built in one buffer of fixed capacity, handed to the engine directly
// (no copies of ours) and wiped afterwards. It is never logged, and SQL
// tracing is never switched on for the connection.
Status apply_key(Db& conn, const keystore::DbKey& key) {
  std::string statement;
  statement.reserve(sizeof(kKeyStatementHead) + keystore::DB_KEY_BYTES * 2 + sizeof(kKeyStatementTail));
  statement.append(kKeyStatementHead);
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const std::uint8_t b : key.bytes()) {
    statement.push_back(kDigits[b >> 4]);
    statement.push_back(kDigits[b & 0x0f]);
  }
  statement.append(kKeyStatementTail);

  char* msg = nullptr;
  const int rc = sqlite3_exec(conn.handle(), statement.c_str(), nullptr, nullptr, &msg);
  keystore::secure_wipe(statement.data(), statement.size());
  if (rc != SQLITE_OK) {
    PlatformError err = msg ? error_from_db(msg) : last_error(conn);
    sqlite3_free(msg);
    return std::unexpected(std::move(err));
  }
  return {};
}

// Only success matters: a wrong key makes the first read of the file fail
// ("file is not a database"), whatever the engine's text.
bool key_fits(Db& conn) {
  auto stmt = conn.prepare(kKeyCheckSql);
  if (!stmt) return false;
  auto row = stmt->step();
  return row.has_value() && *row;
}

// SQLCipher 4's page layout, which this program never changes: every page
// ends in 80 reserved bytes (a 16-byte IV, then a 64-byte HMAC); the rest is
// AES-256-CBC cipher text. Page 1 begins with the 16-byte salt, which only
// feeds the HMAC key: with a raw key the encryption key is the key itself.
constexpr std::size_t kCipherReserveBytes = 80;
constexpr std::size_t kCipherSaltBytes = 16;
constexpr std::size_t kUsablePageBytes = kCipherPageBytes - kCipherReserveBytes;
// How many pages after the first are decrypted to look for this key's pages.
constexpr std::uintmax_t kPagesToDecrypt = 64;

std::uint32_t big_endian(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Whether a decrypted page (not the first) holds a well-formed b-tree page:
// a known page type, cell pointers and the cell area inside the page, a child
// page inside the file. Random bytes (a page decrypted with another key) pass
// with a chance of about one in a million.
bool is_btree_page(const std::uint8_t* page, std::uintmax_t page_count) {
  const std::uint8_t type = page[0];
  const bool interior = type == 2 || type == 5;
  if (!interior && type != 10 && type != 13) return false;
  const std::size_t header = interior ? 12 : 8;
  const std::uint32_t first_freeblock = big_endian(page + 1, 2);
  const std::uint32_t cells = big_endian(page + 3, 2);
  std::uint32_t content = big_endian(page + 5, 2);
  if (content == 0) content = 65536;
  if (page[7] > 60 || content > kUsablePageBytes || header + 2 * cells > content) return false;
  if (first_freeblock != 0 && (first_freeblock < content || first_freeblock + 4 > kUsablePageBytes)) return false;
  for (std::uint32_t i = 0; i < cells; ++i) {
    const std::uint32_t at = big_endian(page + header + 2 * i, 2);
    if (at < content || at + 2 > kUsablePageBytes) return false;
  }
  if (interior) {
    const std::uint32_t right_child = big_endian(page + 8, 4);
    if (right_child < 2 || right_child > page_count) return false;
  }
  return true;
}

// Pages after the first, found in the database file and in its write-ahead
// log, and how many of them decrypt with a key into b-tree pages.
struct PageTest {
  std::uintmax_t tested = 0;
  std::uintmax_t of_this_key = 0;
};

// Where pages after the first lie: in the file, and in the frames of its
// write-ahead log, which holds the newest pages (and all of them in a
// database that was never checkpointed, as after the program was ended).
// Also raises `page_bound` to the largest page number the log names.
std::vector<std::pair<std::filesystem::path, std::uintmax_t>> pages_to_test(const std::filesystem::path& path,
                                                                            std::uintmax_t page_count,
                                                                            std::uintmax_t& page_bound) {
  constexpr std::size_t kWalHeaderBytes = 32;
  constexpr std::size_t kWalFrameHeaderBytes = 24;
  std::vector<std::pair<std::filesystem::path, std::uintmax_t>> at;
  page_bound = page_count;
  for (std::uintmax_t number = 2; number <= std::min(page_count, kPagesToDecrypt + 1); ++number) {
    at.emplace_back(path, (number - 1) * kCipherPageBytes);
  }
  std::filesystem::path wal = path;
  wal += "-wal";
  std::ifstream in(wal, std::ios::binary);
  std::array<std::uint8_t, kWalHeaderBytes> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return at;
  if (big_endian(header.data() + 8, 4) != kCipherPageBytes) return at;
  for (std::uintmax_t frame = 0; frame < kPagesToDecrypt; ++frame) {
    const std::uintmax_t offset = kWalHeaderBytes + frame * (kWalFrameHeaderBytes + kCipherPageBytes);
    std::array<std::uint8_t, kWalFrameHeaderBytes> frame_header{};
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(reinterpret_cast<char*>(frame_header.data()), frame_header.size())) break;
    const std::uint32_t number = big_endian(frame_header.data(), 4);
    page_bound = std::max<std::uintmax_t>({page_bound, number, big_endian(frame_header.data() + 4, 4)});
    if (number >= 2) at.emplace_back(wal, offset + kWalFrameHeaderBytes);
  }
  return at;
}

// Decrypts the pages after the first with `key`. Needs neither the salt nor
// the HMAC, so it still finds this key's pages when the first page (and with
// it the salt) is damaged.
PageTest pages_of_this_key(const std::filesystem::path& path, const keystore::DbKey& key, std::uintmax_t page_count) {
  PageTest out;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return out;
  std::uintmax_t page_bound = 0;
  const auto at = pages_to_test(path, page_count, page_bound);
  std::array<std::uint8_t, kCipherPageBytes> page{};
  std::array<std::uint8_t, kUsablePageBytes + 32> plain{};
  std::filesystem::path open_file;
  std::ifstream in;
  for (const auto& [file, offset] : at) {
    if (file != open_file) {
      in = std::ifstream(file, std::ios::binary);
      open_file = file;
    }
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()))) {
      in.clear();
      continue;
    }
    ++out.tested;
    int written = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.bytes().data(), page.data() + kUsablePageBytes) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &written, page.data(), static_cast<int>(kUsablePageBytes)) != 1 ||
        written != static_cast<int>(kUsablePageBytes)) {
      continue;
    }
    if (is_btree_page(plain.data(), page_bound)) ++out.of_this_key;
  }
  keystore::secure_wipe(plain.data(), plain.size());
  return out;
}

constexpr std::string_view kPlainHeader("SQLite format 3\0", kCipherSaltBytes);

// The first 16 bytes of the file (fewer when it is shorter).
std::string file_head(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(kCipherSaltBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

// Key-independent: whether the file has the shape of a whole SQLCipher
// database: whole pages, a salt that is not blank. A salt is random: sixteen
// zero bytes never come from the cipher.
bool looks_like_whole_encrypted_file(const std::string& head, std::uintmax_t size) {
  if (size % kCipherPageBytes != 0 || head.size() != kCipherSaltBytes) return false;
  return !std::all_of(head.begin(), head.end(), [](char c) { return c == 0; });
}

// What the cipher's page checks say about a file that the key does not open.
// With a wrong key no page passes its HMAC check, while a damaged file of the
// right key has pages that pass, or ends inside a page.
bool some_pages_pass(Db& conn, std::uintmax_t size) {
  auto stmt = conn.prepare(kCipherIntegrityCheckSql);
  if (!stmt) return false;
  std::uintmax_t failed_pages = 0;
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row) break;
    // Any other finding (a page cut short) means a damaged file.
    if (!stmt->text(0).starts_with("HMAC verification failed")) return true;
    ++failed_pages;
  }
  // The number of pages comes from the file's size: the header that records
  // it is on the first page, which may be the one that does not decrypt.
  return failed_pages < (size + kCipherPageBytes - 1) / kCipherPageBytes;
}

// Why the key check failed. The HMAC of every page depends on the salt, so a
// damaged salt fails every page just as a wrong key does; the pages'
// cipher text does not depend on it, so decrypting pages with the key tells
// the two apart. Where nothing of the file reads with the key and the file is
// not a whole encrypted database either, both remain possible.
PlatformError why_key_check_failed(Db& conn, const std::filesystem::path& path, const keystore::DbKey& key) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return PlatformError{kWrongKeyMessage, ErrorKind::Crypto};
  if (some_pages_pass(conn, size)) return PlatformError{kDamagedDbMessage, ErrorKind::Db};
  const std::uintmax_t page_count = size / kCipherPageBytes;
  const PageTest pages = pages_of_this_key(path, key, page_count);
  // Two pages, or the only one there is to test: chance plays no part.
  if (pages.of_this_key >= 2 || (pages.of_this_key == 1 && pages.tested == 1)) {
    return PlatformError{kDamagedDbMessage, ErrorKind::Db};
  }
  // A whole database of another key, or a plain SQLite file: nothing is damaged.
  const std::string head = file_head(path);
  if (head == kPlainHeader || looks_like_whole_encrypted_file(head, size)) {
    return PlatformError{kWrongKeyMessage, ErrorKind::Crypto};
  }
  return PlatformError{kDamagedOrWrongKeyMessage, ErrorKind::Db};
}

// The table a constraint finding of quick_check names, or nothing for any
// other finding (which is damage to the file's structure). The engine words
// them "CHECK constraint failed in T", "NULL value in T.C" and, for strict
// tables, "non-TYPE value in T.C".
std::optional<std::string> constraint_finding_table(std::string_view finding) {
  constexpr std::string_view kCheck = "CHECK constraint failed in ";
  if (finding.starts_with(kCheck)) return std::string(finding.substr(kCheck.size()));
  std::string_view rest;
  if (constexpr std::string_view kNull = "NULL value in "; finding.starts_with(kNull)) {
    rest = finding.substr(kNull.size());
  } else if (finding.starts_with("non-")) {
    const auto at = finding.find(" value in ");
    if (at == std::string_view::npos) return std::nullopt;
    rest = finding.substr(at + std::string_view(" value in ").size());
  } else {
    return std::nullopt;
  }
  const auto dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(rest.substr(0, dot));
}

std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

constexpr char kOddRowsProbe[] = "temp.corvilex_odd_rows";
constexpr char kSelectTableSqlSql[] = "SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?1";
constexpr char kSelectTableColumnsSql[] = "SELECT name FROM pragma_table_info(?1, 'main') ORDER BY cid";
constexpr char kForeignKeysOffSql[] = "PRAGMA foreign_keys = OFF";

// The row ids of `table` whose values break its CHECK or NOT NULL rules. The
// engine's check names only the table, so every row is copied, one at a time,
// into an empty temporary table of the same definition, which keeps the rows
// that pass; the others are the odd ones.
Result<std::vector<std::int64_t>> rows_breaking_rules(Db& conn, const std::string& table) {
  std::string definition;
  {
    auto st = conn.prepare(kSelectTableSqlSql);
    if (!st) return std::unexpected(st.error());
    st->bind(1, table);
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return fail(ErrorKind::Db, "no such table: " + table);
    definition = st->text(0);
  }
  const auto open = definition.find('(');
  if (open == std::string::npos) return fail(ErrorKind::Db, "unreadable definition of " + table);
  std::string columns;
  {
    auto st = conn.prepare(kSelectTableColumnsSql);
    if (!st) return std::unexpected(st.error());
    st->bind(1, table);
    auto names = collect_rows(*st, [](Stmt& s) { return s.text(0); });
    if (!names) return std::unexpected(names.error());
    for (const auto& name : *names) columns += (columns.empty() ? "" : ", ") + quoted_name(name);
  }

  // The copy names no parent tables of its own: foreign keys are off while it exists.
  if (auto r = conn.exec(kForeignKeysOffSql); !r) return std::unexpected(r.error());
  std::vector<std::int64_t> odd;
  Status probed = conn.exec(std::string("DROP TABLE IF EXISTS ") + kOddRowsProbe + "; CREATE TABLE " + kOddRowsProbe +
                            " " + definition.substr(open));
  if (probed) {
    auto ids = conn.prepare("SELECT rowid FROM main." + quoted_name(table) + " ORDER BY rowid");
    auto copy = conn.prepare(std::string("INSERT OR IGNORE INTO ") + kOddRowsProbe + " (" + columns + ") SELECT " +
                             columns + " FROM main." + quoted_name(table) + " WHERE rowid = ?1");
    auto clear = conn.prepare(std::string("DELETE FROM ") + kOddRowsProbe);
    if (!ids || !copy || !clear) {
      probed = std::unexpected(!ids ? ids.error() : !copy ? copy.error() : clear.error());
    } else {
      for (;;) {
        auto row = ids->step();
        if (!row) {
          probed = std::unexpected(row.error());
          break;
        }
        if (!*row) break;
        const std::int64_t id = ids->int64(0);
        copy->reset();
        if (probed = copy->bind(1, id).run(); !probed) break;
        if (conn.changes() == 0) odd.push_back(id);
        clear->reset();
        if (probed = clear->run(); !probed) break;
      }
    }
  }
  (void)conn.exec(std::string("DROP TABLE IF EXISTS ") + kOddRowsProbe);
  if (auto r = conn.exec(kForeignKeysSql); !r) return std::unexpected(r.error());
  if (!probed) return std::unexpected(probed.error());
  return odd;
}

// A database found damaged, or not this key's, is left exactly as it was for
// a restore or the support desk: closing the connection must not move the
// write-ahead log into the file, as the last connection to close otherwise does.
void keep_files_as_found(Db& conn) { sqlite3_db_config(conn.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

}  // namespace

Result<std::vector<OddRow>> check_database_intact(Db& conn) {
  std::vector<std::string> findings;
  {
    auto stmt = conn.prepare(kQuickCheckSql);
    // A check that cannot read the file to its end found damage.
    auto rows = stmt ? collect_rows(*stmt, [](Stmt& s) { return s.text(0); })
                     : Result<std::vector<std::string>>(std::unexpected(stmt.error()));
    if (rows) findings = std::move(*rows);
  }
  const auto damaged = [&conn] {
    keep_files_as_found(conn);
    return fail(ErrorKind::Db, kDamagedDbMessage);
  };
  if (findings.empty()) return damaged();
  if (findings.size() == 1 && findings.front() == "ok") return std::vector<OddRow>{};

  // Any finding that is not a broken rule of a row is damage to the file.
  std::set<std::string> tables;
  for (const auto& finding : findings) {
    auto table = constraint_finding_table(finding);
    if (!table) return damaged();
    tables.insert(*table);
  }
  std::vector<OddRow> odd;
  for (const auto& table : tables) {
    auto rows = rows_breaking_rules(conn, table);
    if (!rows) {
      // The rows cannot be told: the table is still named, without row ids.
      odd.push_back(OddRow{table, std::nullopt});
      continue;
    }
    for (const std::int64_t id : *rows) odd.push_back(OddRow{table, id});
    if (rows->empty()) odd.push_back(OddRow{table, std::nullopt});
  }
  return odd;
}

Result<Db> open_database(const std::filesystem::path& path, const keystore::DbKey& key) {
  if (path.has_parent_path()) {
    if (auto made = durable::create_private_dirs(path.parent_path()); !made) return std::unexpected(made.error());
  }
  auto conn = Db::open(path);
  if (!conn) return std::unexpected(conn.error());
  // From here on every failure closes the connection: `conn` is released on return.
  if (auto keyed = apply_key(*conn, key); !keyed) return std::unexpected(keyed.error());
  if (!key_fits(*conn)) {
    keep_files_as_found(*conn);
    return std::unexpected(why_key_check_failed(*conn, path, key));
  }
  if (auto r = conn->exec(kJournalModeSql); !r) return std::unexpected(r.error());
  if (auto r = conn->exec(kSynchronousSql); !r) return std::unexpected(r.error());
  if (auto r = conn->exec(kForeignKeysSql); !r) return std::unexpected(r.error());
  if (auto r = conn->exec("PRAGMA busy_timeout = " + std::to_string(DB_BUSY_TIMEOUT_MS)); !r) {
    return std::unexpected(r.error());
  }
  return std::move(*conn);
}

Result<std::int64_t> current_schema_version(Db& conn) {
  if (auto r = conn.exec(kCreateSchemaVersionSql); !r) return std::unexpected(r.error());
  auto stmt = conn.prepare(kSelectSchemaVersionSql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // An aggregate always yields one row.
  if (!*row) return std::unexpected(error_from_db("schema_version: no row"));
  return stmt->int64(0);
}

std::optional<std::string> cipher_version(Db& conn) {
  auto stmt = conn.prepare(kCipherVersionSql);
  if (!stmt) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  if (sqlite3_column_type(stmt->handle(), 0) != SQLITE_TEXT) return std::nullopt;
  return stmt->text(0);
}

std::string or_question_mark(const std::optional<std::string>& text) { return text ? *text : std::string("?"); }

}  // namespace corvilex::db
