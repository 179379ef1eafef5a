// Writing, listing and pruning backup archives; the backup password.
#include <sys/stat.h>
#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "backup_internal.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/durable_file.hpp"
#include "corvilex/log.hpp"
#include "corvilex/settings.hpp"
#include "corvilex/text.hpp"
#include "corvilex/time.hpp"

namespace corvilex::backup {

namespace fs = std::filesystem;

namespace {

// The plain copy that goes into an archive lives in memory only (the engine's
// memdb file system, private to the connection): no file of it is ever
// written, so a crash cannot leave an unencrypted database on the disk.
constexpr char kPlainCopySchema[] = "plaintext";
constexpr sqlite3_int64 kPlainCopySizeLimit = sqlite3_int64{1} << 40;
constexpr char kAttachPlainSql[] = "ATTACH DATABASE 'file:corvilex-plain-copy?vfs=memdb' AS plaintext KEY ''";
constexpr char kPlainFastWritesSql[] = "PRAGMA plaintext.synchronous = OFF; PRAGMA plaintext.journal_mode = MEMORY";
constexpr char kExportPlainSql[] = "SELECT sqlcipher_export('plaintext')";
constexpr char kDetachPlainSql[] = "DETACH DATABASE plaintext";

constexpr int kDeflateLevel = 6;
constexpr zip_uint32_t kUnixRegularFileMode = 0100644;
constexpr std::int64_t kMaxListedSize = INT32_MAX;
// Prefix (16) + stamp (15): the shortest name whose stamp can be read.
constexpr std::size_t kStampOffset = sizeof(kArchivePrefix) - 1;
constexpr std::size_t kStampLength = 15;

std::int32_t clamp_size(std::uintmax_t size) {
  return static_cast<std::int32_t>(std::min<std::uintmax_t>(size, static_cast<std::uintmax_t>(kMaxListedSize)));
}


PlatformError map_zip_error_t(zip_error_t* error) {
  if (zip_error_code_zip(error) == ZIP_ER_WRONGPASSWD) return PlatformError{kWrongPasswordMessage, ErrorKind::Validation};
  return PlatformError{std::string("zip 오류: ") + zip_error_korean(zip_error_code_zip(error)), ErrorKind::Io};
}

// The current time in UTC as DOS date and time fields; 1980-01-01 00:00:00
// outside the DOS range.
std::pair<zip_uint16_t, zip_uint16_t> dos_time_utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return {0, static_cast<zip_uint16_t>((1 << 5) | 1)};
  const auto dtime = static_cast<zip_uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  const auto ddate = static_cast<zip_uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  return {dtime, ddate};
}

// The bytes of one entry, read by libzip from memory while it writes the
// archive: a text of its own, or bytes that the caller keeps alive until the
// archive is closed. Its stat reports no size, so libzip writes the entry in
// large-file mode (with a ZIP64 extra field), whatever its size.
struct EntryReader {
  std::string owned;
  std::string_view bytes;
  std::size_t offset = 0;
  zip_error_t error;

  EntryReader() { zip_error_init(&error); }
  ~EntryReader() { zip_error_fini(&error); }
};

zip_int64_t entry_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* reader = static_cast<EntryReader*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      reader->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::size_t n =
          static_cast<std::size_t>(std::min<zip_uint64_t>(len, reader->bytes.size() - reader->offset));
      std::memcpy(data, reader->bytes.data() + reader->offset, n);
      reader->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&reader->error, data, len);
    case ZIP_SOURCE_FREE:
      delete reader;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&reader->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Adds one entry with the options every entry of an archive shares.
Status add_entry(zip_t* archive, const char* name, std::unique_ptr<EntryReader> reader, std::string_view password,
                 std::pair<zip_uint16_t, zip_uint16_t> dos_time) {
  zip_source_t* source = zip_source_function(archive, &entry_callback, reader.get());
  if (!source) return std::unexpected(map_zip_error_t(zip_get_error(archive)));
  reader.release();  // the source owns it now (freed on ZIP_SOURCE_FREE)
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return std::unexpected(map_zip_error_t(zip_get_error(archive)));
  }
  const auto i = static_cast<zip_uint64_t>(index);
  const std::string pass(password);
  if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
      zip_file_set_encryption(archive, i, ZIP_EM_AES_256, pass.c_str()) != 0 ||
      zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kUnixRegularFileMode << 16) != 0 ||
      zip_file_set_dostime(archive, i, dos_time.first, dos_time.second, 0) != 0) {
    return std::unexpected(map_zip_error_t(zip_get_error(archive)));
  }
  return {};
}

std::string manifest_json(bool is_auto, std::string_view app_version) {
  // nlohmann's object keeps keys sorted, which is the manifest's order.
  nlohmann::json m = nlohmann::json::object();
  m["app"] = "corvilex";
  m["appVersion"] = std::string(app_version);
  m["auto"] = is_auto;
  m["createdAt"] = time::now_text();
  m["entry"] = kDatabaseEntry;
  return m.dump();
}

// Writes the archive at `archive_path` from the bytes of the plain copy.
Status write_archive(const fs::path& archive_path, std::string_view plain_copy, std::string_view password,
                     bool is_auto, std::string_view app_version) {
  int code = 0;
  zip_t* archive = zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return fail(ErrorKind::Io, "zip 오류: " + zip_error_korean(code));
  const auto dos_time = dos_time_utc_now();

  auto manifest = std::make_unique<EntryReader>();
  manifest->owned = manifest_json(is_auto, app_version);
  manifest->bytes = manifest->owned;
  Status added = add_entry(archive, kManifestEntry, std::move(manifest), password, dos_time);
  if (added) {
    auto database = std::make_unique<EntryReader>();
    database->bytes = plain_copy;
    added = add_entry(archive, kDatabaseEntry, std::move(database), password, dos_time);
  }
  if (!added) {
    zip_discard(archive);
    return added;
  }
  // The entries are compressed, encrypted and written here.
  if (zip_close(archive) != 0) {
    PlatformError error = map_zip_error_t(zip_get_error(archive));
    zip_discard(archive);
    return std::unexpected(std::move(error));
  }
  return {};
}

bool is_archive_name(std::string_view name) {
  return name.starts_with(kArchivePrefix) && name.ends_with(kArchiveSuffix);
}

// The zip library writes an archive under "<name>.XXXXXX" (six random
// characters) and renames it when complete; a backup that was stopped
// while writing leaves that file behind.
bool is_partial_archive_name(std::string_view name) {
  constexpr std::size_t kRandomChars = 6;
  if (!name.starts_with(kArchivePrefix) || name.size() < kRandomChars + 1) return false;
  const std::string_view head = name.substr(0, name.size() - kRandomChars - 1);
  return head.ends_with(kArchiveSuffix) && name[head.size()] == '.';
}

std::string local_time_text(std::time_t t) {
  return time::format_timestamp(time::local_at(std::chrono::system_clock::from_time_t(t)));
}

}  // namespace

std::string zip_error_korean(int code) {
  switch (code) {
    case ZIP_ER_NOZIP: return "zip 파일이 아닙니다";
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB:
    case ZIP_ER_INVAL: return "파일이 손상되었거나 중간에 잘렸습니다";
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP: return "지원하지 않는 압축 또는 암호화 방식입니다";
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "비밀번호가 맞지 않습니다";
    case ZIP_ER_MEMORY: return "메모리가 부족합니다";
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return "파일을 읽을 수 없습니다";
    case ZIP_ER_WRITE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_CLOSE: return "파일을 쓸 수 없습니다 (디스크 공간과 권한을 확인하세요)";
    default: return "알 수 없는 오류 (코드 " + std::to_string(code) + ")";
  }
}

PlatformError map_zip_error(int zip_error_code) {
  zip_error_t error;
  zip_error_init_with_code(&error, zip_error_code);
  PlatformError out = map_zip_error_t(&error);
  zip_error_fini(&error);
  return out;
}

Result<std::string> require_backup_password(db::Db& conn) {
  auto stored = get_setting(conn, setting_keys::kBackupPassword);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored || (*stored)->empty()) return fail(ErrorKind::Validation, kPasswordNotSetMessage);
  return std::move(**stored);
}

Status set_backup_password(db::Db& conn, std::string_view password) {
  // A U+0000 would cut the password short inside the zip library.
  if (password.find('\0') != std::string_view::npos || text::char_count(password) < kMinPasswordChars) {
    return fail(ErrorKind::Validation, kPasswordRuleMessage);
  }
  return set_setting(conn, setting_keys::kBackupPassword, password);
}

PlainCopy::~PlainCopy() {
  if (copied_) sqlite3_free(copied_);
  if (conn_) (void)conn_->exec(kDetachPlainSql);
}

Result<std::unique_ptr<PlainCopy>> PlainCopy::make(db::Db& conn) {
  if (auto attached = conn.exec(kAttachPlainSql); !attached) return std::unexpected(attached.error());
  // From here on the copy is detached when `copy` goes away, on every path.
  std::unique_ptr<PlainCopy> copy(new PlainCopy(conn));
  // The memory file system stops a database at 1 GiB by default, which the
  // engine would report as a full disk: memory alone limits the copy.
  sqlite3_int64 size_limit = kPlainCopySizeLimit;
  sqlite3_file_control(conn.handle(), kPlainCopySchema, SQLITE_FCNTL_SIZE_LIMIT, &size_limit);
  if (auto r = conn.exec(kPlainFastWritesSql); !r) return std::unexpected(r.error());
  {
    auto st = conn.prepare(kExportPlainSql);
    if (!st) return std::unexpected(st.error());
    if (auto row = st->step(); !row) return std::unexpected(row.error());
  }
  sqlite3_int64 size = 0;
  // The memory file system keeps the database in one block: read in place.
  unsigned char* bytes = sqlite3_serialize(conn.handle(), kPlainCopySchema, &size, SQLITE_SERIALIZE_NOCOPY);
  if (!bytes) {
    bytes = sqlite3_serialize(conn.handle(), kPlainCopySchema, &size, 0);
    if (!bytes) return fail(ErrorKind::Db, "메모리가 부족해 백업용 사본을 만들지 못했습니다");
    copy->copied_ = bytes;
  }
  copy->bytes_ = std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  return copy;
}

Status prune_backups_before(const fs::path& archive_dir, std::string_view cutoff_stamp) {
  std::error_code ec;
  fs::directory_iterator it(archive_dir, ec);
  if (ec) return std::unexpected(error_from_io(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(error_from_io(ec));
    const std::string name = it->path().filename().string();
    if (!is_archive_name(name) || name.size() < kStampOffset + kStampLength) continue;
    if (std::string_view(name).substr(kStampOffset, kStampLength) >= cutoff_stamp) continue;
    if (fs::remove(it->path(), ec); ec) return std::unexpected(error_from_io(ec));
  }
  if (ec) return std::unexpected(error_from_io(ec));
  return {};
}

Status prune_old_backups(const fs::path& archive_dir) {
  const auto cutoff = time::local_now() - std::chrono::seconds(kPruneAfterSeconds);
  return prune_backups_before(archive_dir, time::format_file_stamp(cutoff));
}

Result<BackupInfo> create_backup(db::Db& conn, const fs::path& data_dir, std::string_view password, bool is_auto,
                                 std::string_view app_version) {
  if (password.empty()) return fail(ErrorKind::Validation, kEmptyPasswordMessage);
  const fs::path archive_dir = data_dir / kBackupFolderName;
  if (auto made = durable::create_private_dirs(archive_dir); !made) return std::unexpected(made.error());

  const std::string stamp = time::file_stamp_now();
  const std::string file_name = kArchivePrefix + stamp + (is_auto ? kAutoMark : "") + kArchiveSuffix;
  const fs::path archive_path = archive_dir / file_name;

  {
    auto plain = PlainCopy::make(conn);
    if (!plain) return std::unexpected(plain.error());
    notify_step("exported", archive_path);
    if (auto written = write_archive(archive_path, (*plain)->bytes(), password, is_auto, app_version); !written) {
      return std::unexpected(written.error());
    }
  }

  // The archive is complete: a failed pruning must not fail the backup (the
  // automatic backup would retry it every five minutes until the disk fills).
  if (auto pruned = prune_old_backups(archive_dir); !pruned) {
    log::warn(kLogTarget, "오래된 백업 정리 실패: " + pruned.error().message);
  }

  struct stat st{};
  if (::stat(archive_path.c_str(), &st) != 0) {
    return std::unexpected(error_from_io(std::error_code(errno, std::generic_category())));
  }
  return BackupInfo{file_name, text::valid_utf8(archive_path.string()), clamp_size(static_cast<std::uintmax_t>(st.st_size)),
                    time::now_text(), is_auto};
}

Result<std::vector<BackupInfo>> list_backups(const fs::path& data_dir) {
  const fs::path archive_dir = data_dir / kBackupFolderName;
  std::vector<BackupInfo> out;
  if (!path_exists(archive_dir)) return out;
  std::error_code ec;
  fs::directory_iterator it(archive_dir, ec);
  if (ec) return std::unexpected(error_from_io(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(error_from_io(ec));
    const std::string name = text::valid_utf8(it->path().filename().string());
    if (!is_archive_name(name)) continue;
    struct stat st{};
    if (::stat(it->path().c_str(), &st) != 0) {
      return std::unexpected(error_from_io(std::error_code(errno, std::generic_category())));
    }
    out.push_back(BackupInfo{name, text::valid_utf8(it->path().string()), clamp_size(static_cast<std::uintmax_t>(st.st_size)),
                             local_time_text(st.st_mtime), name.find(kAutoMark) != std::string::npos});
  }
  if (ec) return std::unexpected(error_from_io(ec));
  std::sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) { return a.file_name > b.file_name; });
  return out;
}

void remove_plain_leftovers(const fs::path& archive_dir) {
  std::error_code ec;
  fs::directory_iterator it(archive_dir, ec);
  if (ec) return;
  std::vector<fs::path> leftovers;
  std::vector<fs::path> partial_archives;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if ((name.starts_with(".export-") || name.starts_with(".restore-")) && name.ends_with(".db")) {
      leftovers.push_back(it->path());
    } else if (is_partial_archive_name(name)) {
      partial_archives.push_back(it->path());
    }
  }
  for (const auto& path : leftovers) remove_db_files(path);
  for (const auto& path : partial_archives) {
    fs::remove(path, ec);
    if (ec) log::warn(kLogTarget, "멈춘 백업의 임시 파일을 지우지 못했습니다: " + path.string() + " (" + ec.message() + ")");
  }
}

}  // namespace corvilex::backup
