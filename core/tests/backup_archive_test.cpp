// Backup archives on real files: the zip structure byte by byte, unpacking
// with the password, the listing, pruning and the password rule.
#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "backup_test_support.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/settings.hpp"

namespace corvilex::test {
namespace {

namespace fs = std::filesystem;
using backup::BackupInfo;

// Zip fields are little-endian. The casts keep bytes from 0x80 up from being sign-extended where
// char is signed: FF 00 must read as 255, not 0xFFFF.
std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
// The upper half is widened before the shift; left as 16 bits it would be promoted to int and
// could shift into the sign bit.
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16); }

// The ids of the extra fields in one header's extra block.
std::vector<std::uint16_t> extra_ids(const std::string& b, std::size_t at, std::size_t len) {
  std::vector<std::uint16_t> ids;
  // A field is a 2-byte id, a 2-byte data length and the data, so each step is 4 plus that length.
  // The bound stops at a tail too short to hold another id and length.
  for (std::size_t p = at; p + 4 <= at + len;) {
    ids.push_back(u16(b, p));
    p += 4 + u16(b, p + 2);
  }
  return ids;
}

// One entry as its two headers describe it: name, method, made_by and external come from the
// central directory, while time, date and the AES data come from the local header.
struct EntryHeaders {
  std::string name;
  std::uint16_t method = 0, dos_time = 0, dos_date = 0, made_by = 0;
  std::uint32_t external = 0;
  std::vector<std::uint16_t> local_extras, central_extras;
  std::string aes_extra;  // the 7 data bytes of the AES field in the local header
};

// Walks the central directory and each entry's local header.
std::vector<EntryHeaders> read_headers(const std::string& b) {
  std::vector<EntryHeaders> out;
  // No comment: the end record is the last 22 bytes.
  const std::size_t eocd = b.size() - 22;
  // The signature also confirms the assumed position: behind an archive comment the record would
  // start earlier.
  EXPECT_EQ(u32(b, eocd), 0x06054b50u);
  EXPECT_EQ(u16(b, eocd + 20), 0) << "archive comment";
  // The end record holds the directory's offset at byte 16 and the number of entries at byte 10.
  std::size_t cd = u32(b, eocd + 16);
  const std::uint16_t count = u16(b, eocd + 10);
  for (std::uint16_t i = 0; i < count; ++i) {
    EXPECT_EQ(u32(b, cd), 0x02014b50u);
    EntryHeaders h;
    h.made_by = u16(b, cd + 4);
    h.method = u16(b, cd + 10);
    // A central record is 46 fixed bytes followed by name, extra block and comment. All three
    // lengths are needed to find the next record.
    const std::uint16_t name_len = u16(b, cd + 28), extra_len = u16(b, cd + 30), comment_len = u16(b, cd + 32);
    h.external = u32(b, cd + 38);
    std::uint64_t local = u32(b, cd + 42);
    h.name = b.substr(cd + 46, name_len);
    h.central_extras = extra_ids(b, cd + 46 + name_len, extra_len);
    // All ones in the 32-bit field mean that the real offset is in the extra field with id 1.
    if (local == 0xFFFFFFFFu) {
      // The offset lives in the ZIP64 field: its last 8 bytes here.
      for (std::size_t p = cd + 46 + name_len; p < cd + 46 + name_len + extra_len; p += 4 + u16(b, p + 2)) {
        // p + 4 is the start of the data, so adding the length and taking off 8 lands on the final
        // 8 bytes. u32 reads their low half, which is enough for an archive below 4 GiB.
        if (u16(b, p) == 1) local = u32(b, p + 4 + u16(b, p + 2) - 8);
      }
    }
    EXPECT_EQ(u32(b, local), 0x04034b50u);
    h.dos_time = u16(b, local + 10);
    h.dos_date = u16(b, local + 12);
    // The lengths are read again because a local extra block may differ from the central one. The
    // local header has 30 fixed bytes before the name.
    const std::uint16_t lname = u16(b, local + 26), lextra = u16(b, local + 28);
    h.local_extras = extra_ids(b, local + 30 + lname, lextra);
    for (std::size_t p = local + 30 + lname; p < local + 30 + lname + lextra; p += 4 + u16(b, p + 2)) {
      // 0x9901 is the id of the WinZip AES field; p + 4 skips the id and the length.
      if (u16(b, p) == 0x9901) h.aes_extra = b.substr(p + 4, u16(b, p + 2));
    }
    out.push_back(h);
    cd += 46 + name_len + extra_len + comment_len;
  }
  return out;
}

bool contains(const std::vector<std::uint16_t>& ids, std::uint16_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Reads one entry of an archive with the password.
std::string unzip_entry(const fs::path& archive, const std::string& name, const std::string& password) {
  int code = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  EXPECT_NE(za, nullptr);
  // ASSERT macros return void and cannot be used in a function with a result, so a failed open is
  // recorded above and left by hand here.
  if (!za) return {};
  zip_file_t* f = zip_fopen_encrypted(za, name.c_str(), 0, password.c_str());
  EXPECT_NE(f, nullptr) << zip_strerror(za);
  std::string out;
  if (f) {
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    // The loop ends on 0 at the end of the data and on a negative value after a read error; this
    // tells a complete entry from a cut one.
    EXPECT_EQ(n, 0) << zip_file_strerror(f);
    zip_fclose(f);
  }
  zip_discard(za);
  return out;
}

// Gives each test its own folder and a migrated database with 30 students. Members are destroyed
// in reverse order, so the connection goes before the TempDir that holds its file; keep dir_
// declared first.
class BackupArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = open_migrated(dir_ / "corvilex.db", key_);
    add_students(conn_, 30, "학생");
  }
  TempDir dir_;
  keystore::DbKey key_ = test_key();
  db::Db conn_;
};

TEST_F(BackupArchiveTest, ArchiveHoldsManifestThenPlainDatabaseWithTheEntryOptions) {
  const auto before = std::time(nullptr);
  auto info = backup::create_backup(conn_, dir_.path(), "비밀번호12345", false, "2.2.0");
  ASSERT_TRUE(info) << info.error().message;
  const fs::path archive = dir_ / "backups" / info->file_name;

  // Name, info and no plain copy left behind.
  ASSERT_EQ(info->file_name.size(), 16u + 15u + 4u);
  // The length above is 16 characters of prefix, 15 of date and time such as 20250314-093005, and
  // 4 of ".zip". An automatic backup would be five longer through "-auto".
  EXPECT_TRUE(info->file_name.starts_with("corvilex-backup-"));
  EXPECT_TRUE(info->file_name.ends_with(".zip"));
  EXPECT_FALSE(info->is_auto);
  EXPECT_EQ(info->path, archive.string());
  EXPECT_EQ(info->size_bytes, static_cast<std::int32_t>(fs::file_size(archive)));
  EXPECT_EQ(folder_names(dir_ / "backups"), std::vector<std::string>{info->file_name});

  const std::string bytes = read_file(archive);
  const auto headers = read_headers(bytes);
  ASSERT_EQ(headers.size(), 2u);
  // read_headers keeps the order of the central directory, so these indexes also fix the manifest
  // as the first entry.
  EXPECT_EQ(headers[0].name, "manifest.json");
  EXPECT_EQ(headers[1].name, "corvilex.db");

  // DOS time of "now" in UTC (2-second resolution).
  std::tm utc{};
  gmtime_r(&before, &utc);
  for (const auto& h : headers) {
    SCOPED_TRACE(h.name);
    // Method 99 says only that the entry is encrypted; the compression actually used is stored in
    // the AES field.
    EXPECT_EQ(h.method, 99) << "WinZip AES marker";
    // The seven bytes are version (2), vendor (2), key strength (1) and real compression method
    // (2). The exact size must hold before they are indexed.
    ASSERT_EQ(h.aes_extra.size(), 7u);
    EXPECT_EQ(u16(h.aes_extra, 0), 2) << "AE-2";
    EXPECT_EQ(h.aes_extra.substr(2, 2), "AE");
    EXPECT_EQ(static_cast<unsigned char>(h.aes_extra[4]), 3) << "256-bit";
    EXPECT_EQ(u16(h.aes_extra, 5), 8) << "Deflate inside";
    EXPECT_TRUE(contains(h.local_extras, 0x0001)) << "ZIP64 field in the local header";
    // The high byte of made_by names the system, and for Unix the upper half of the external
    // attributes is the file mode: here a regular file with 0644.
    EXPECT_EQ(h.made_by >> 8, 3) << "Unix";
    EXPECT_EQ(h.external >> 16, 0100644u);
    // The date packs years since 1980 in 7 bits, month in 4 and day in 5: 0x5A6E is 45, 3, 14, or
    // 2025-03-14. The time packs hour in 5 bits, minute in 6 and half seconds in 5: 0x4BC2 is 9,
    // 30, 2, or 09:30:04.
    const int year = 1980 + (h.dos_date >> 9), month = (h.dos_date >> 5) & 0xF, day = h.dos_date & 0x1F;
    const int hour = h.dos_time >> 11, minute = (h.dos_time >> 5) & 0x3F, second = (h.dos_time & 0x1F) * 2;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC; mktime would take them as local time and be off by the
    // zone's offset.
    const std::time_t as_utc = timegm(&tm);
    // Rounding to two seconds can put the entry just before the measured start, and the time the
    // backup takes can put it after, so both directions are allowed.
    EXPECT_LE(std::abs(as_utc - before), 3) << year << "-" << month << "-" << day << " " << hour << ":" << minute;
  }

  // The manifest, byte for byte apart from the time.
  const std::string manifest = unzip_entry(archive, "manifest.json", "비밀번호12345");
  const auto m = nlohmann::json::parse(manifest);
  const std::string created = m.at("createdAt");
  // The creation time is taken from the parsed manifest and put back into the expected text. The
  // comparison then fixes the key order and the absence of spaces, which a comparison of parsed
  // JSON would miss.
  EXPECT_EQ(manifest, R"({"app":"corvilex","appVersion":"2.2.0","auto":false,"createdAt":")" + created +
                          R"(","entry":"corvilex.db"})");

  // The database entry is a plain SQLite file that opens without a key.
  const fs::path plain = dir_ / "unpacked.db";
  write_file(plain, unzip_entry(archive, "corvilex.db", "비밀번호12345"));
  // The length 16 is given because the SQLite header ends in a NUL, which a string built from the
  // bare literal would drop.
  EXPECT_EQ(read_file(plain).substr(0, 16), std::string("SQLite format 3\0", 16));
  auto opened = db::Db::open(plain);
  ASSERT_TRUE(opened);
  EXPECT_EQ(query_one(*opened, "SELECT COUNT(*) FROM student"), 30);
  EXPECT_EQ(query_text(*opened, "SELECT name FROM student ORDER BY id LIMIT 1"), "학생0");
}

TEST_F(BackupArchiveTest, WrongPasswordCannotOpenTheEntries) {
  auto info = backup::create_backup(conn_, dir_.path(), "right-password", true, "2.2.0");
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_TRUE(info->file_name.ends_with("-auto.zip"));
  int code = 0;
  zip_t* za = zip_open((dir_ / "backups" / info->file_name).c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(za, nullptr);
  // zip_open succeeds without a password because the directory is not encrypted; the password is
  // first checked when an entry is opened.
  EXPECT_EQ(zip_fopen_encrypted(za, "corvilex.db", 0, "wrong-password"), nullptr);
  // The error belongs to za, so it must be read before zip_discard frees the archive.
  EXPECT_EQ(zip_error_code_zip(zip_get_error(za)), ZIP_ER_WRONGPASSWD);
  zip_discard(za);
  // A wrong password is the user's input and maps to Validation, while a file that is not a zip
  // maps to Io.
  EXPECT_EQ(backup::map_zip_error(ZIP_ER_WRONGPASSWD), (PlatformError{"백업 비밀번호가 맞지 않습니다", ErrorKind::Validation}));
  EXPECT_EQ(backup::map_zip_error(ZIP_ER_NOZIP).kind, ErrorKind::Io);
  EXPECT_TRUE(backup::map_zip_error(ZIP_ER_NOZIP).message.starts_with("zip 오류: "));
}

TEST_F(BackupArchiveTest, EmptyPasswordTouchesNoFile) {
  auto info = backup::create_backup(conn_, dir_.path(), "", false, "2.2.0");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), (PlatformError{"백업 비밀번호가 설정되지 않았습니다", ErrorKind::Validation}));
  // Even the folder is absent, so the password is checked before any work on disk.
  EXPECT_FALSE(fs::exists(dir_ / "backups"));
}

TEST_F(BackupArchiveTest, FailedExportLeavesNoPlainCopy) {
  // A closed connection cannot attach: the export fails and nothing is left in the folder.
  db::Db closed;
  // The password is not empty, so the call gets past the check tested above and fails in the
  // export.
  auto info = backup::create_backup(closed, dir_.path(), "password1", false, "2.2.0");
  ASSERT_FALSE(info);
  EXPECT_TRUE(folder_names(dir_ / "backups").empty());
}

TEST_F(BackupArchiveTest, PasswordRule) {
  struct Case {
    std::string password;
    bool accepted;
  };
  // The last row has nine characters and would pass on length; the NUL inside it is what gets it
  // refused, with the same message. Its explicit length keeps the part after the NUL.
  const Case cases[] = {
      {"1234567", false},
      {"12345678", true},
      {"가나다라마바사아", true},   // 8 characters, 24 bytes
      {"가나다라마바사", false},    // 7 characters, 21 bytes
      {"  abc   ", true},           // not trimmed
      {std::string("abcd\0efgh", 9), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    auto stored = backup::set_backup_password(conn_, c.password);
    EXPECT_EQ(stored.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(stored.error(), (PlatformError{"백업 비밀번호는 8자 이상", ErrorKind::Validation}));
    } else {
      // Reading back compares the stored text exactly, so trimming on either side would fail the
      // row with spaces.
      auto back = backup::require_backup_password(conn_);
      ASSERT_TRUE(back);
      EXPECT_EQ(*back, c.password);
    }
  }
}

TEST_F(BackupArchiveTest, RequirePasswordRefusesMissingAndEmpty) {
  auto missing = backup::require_backup_password(conn_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (PlatformError{"백업 비밀번호를 먼저 설정하세요 (설정 › 백업)", ErrorKind::Validation}));
  // Written through set_setting because set_backup_password would refuse an empty text. A stored
  // empty value must count as no password.
  ASSERT_TRUE(set_setting(conn_, "backup.password", ""));
  EXPECT_FALSE(backup::require_backup_password(conn_));
}

TEST(BackupListTest, MissingFolderIsEmptyAndNotCreated) {
  TempDir dir;
  auto list = backup::list_backups(dir.path());
  // A missing folder means that there are no backups yet, which is a success with an empty list.
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_FALSE(fs::exists(dir / "backups"));
}

TEST(BackupListTest, FiltersSortsAndFlags) {
  TempDir dir;
  const auto b = dir / "backups";
  fs::create_directories(b);
  // Four of the seven names are listed. A stamp is not required, as "old" shows, but the prefix
  // and a final ".zip" are.
  for (const char* name : {"corvilex-backup-20250314-093005.zip", "corvilex-backup-20250314-093005-auto.zip",
                           "corvilex-backup-20250101-000000.zip", "corvilex-backup-old.zip", "notes.zip",
                           "corvilex-backup-20250314-093005.zip.tmp", ".export-20250314-093005.db"}) {
    write_file(b / name, "x");
  }
  write_file(b / "corvilex-backup-20250314-093005.zip", std::string(1234, 'z'));
  const std::time_t mtime = 1700000000;
  // utimensat takes the access time first and the modification time second.
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (b / "corvilex-backup-20250101-000000.zip").c_str(), times, 0), 0);

  auto list = backup::list_backups(dir.path());
  ASSERT_TRUE(list) << list.error().message;
  std::vector<std::string> names;
  for (const auto& i : *list) names.push_back(i.file_name);
  // Names sort in descending order: "o" comes after the digits, and "." (0x2E) after "-" (0x2D),
  // so of two archives from the same second the manual one stands before the automatic one.
  EXPECT_EQ(names, (std::vector<std::string>{"corvilex-backup-old.zip", "corvilex-backup-20250314-093005.zip",
                                             "corvilex-backup-20250314-093005-auto.zip",
                                             "corvilex-backup-20250101-000000.zip"}));
  EXPECT_FALSE((*list)[1].is_auto);
  EXPECT_TRUE((*list)[2].is_auto);
  EXPECT_EQ((*list)[1].size_bytes, 1234);
  EXPECT_EQ((*list)[1].path, (b / "corvilex-backup-20250314-093005.zip").string());
  std::tm local{};
  localtime_r(&mtime, &local);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
  // created_at follows the file's modification time and not the stamp in its name: this file is
  // named for January 2025 but shows a date in November 2023. Both sides use local time, so the
  // test holds in any zone.
  EXPECT_EQ((*list)[3].created_at, expected);
}

TEST(BackupPruneTest, DeletesOnlyArchivesBeforeTheCutoffSecond) {
  TempDir dir;
  const std::vector<std::string> files = {
      "corvilex-backup-20250314-093004.zip",      "corvilex-backup-20250314-093005.zip",
      "corvilex-backup-20250314-093004-auto.zip", "corvilex-backup-old.zip",
      "notes.zip",                                "corvilex-backup-20250101-000000.zip.part"};
  // The files go straight into dir because prune_backups_before takes the archive folder itself,
  // whereas list_backups takes its parent.
  for (const auto& f : files) write_file(dir / f, "x");
  // Local 2025-04-13 09:30:05 minus 30 days is 2025-03-14 09:30:05.
  ASSERT_TRUE(backup::prune_backups_before(dir.path(), "20250314-093005"));
  // The comparison is strict: 09:30:04 is deleted, in its automatic form too, and 09:30:05 stays.
  // The ".part" file is older than the cutoff but does not end in ".zip", and "old" has no stamp
  // to compare.
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"corvilex-backup-20250101-000000.zip.part", "corvilex-backup-20250314-093005.zip",
                                      "corvilex-backup-old.zip", "notes.zip"}));
}

TEST(BackupPruneTest, UnreadableFolderIsAnIoError) {
  TempDir dir;
  // Unlike listing, pruning reports a missing folder as an error instead of treating it as nothing
  // to delete.
  auto pruned = backup::prune_backups_before(dir / "missing", "20250314-093005");
  ASSERT_FALSE(pruned);
  EXPECT_EQ(pruned.error().kind, ErrorKind::Io);
}

}  // namespace
}  // namespace corvilex::test
