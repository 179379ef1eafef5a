/*
 * Checks how the database key is created, sealed to a machine identity plus an entropy text,
 * stored in dbkey.bin and read back. Most cases call load_or_create_db_key on a temporary folder
 * with an explicit MachineKeyWrap, so the outcome depends on fixed strings and not on the host.
 * The first call writes the file, and later calls must return the same key or an error that leaves
 * the file as it was. The last two cases leave the disk aside and cover the hex form of a key and
 * the wiping done by its owner.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "corvilex/build_settings.hpp"
#include "corvilex/keystore.hpp"
#include "platform_test_support.hpp"

namespace fs = std::filesystem;
using namespace corvilex;
using corvilex::keystore::DbKey;
using corvilex::keystore::MachineKeyWrap;

namespace {

constexpr char kEntropy[] = "entropy.for.tests.only.xxxxxxxx";
constexpr char kUnprotectPrefix[] = "DPAPI unprotect 실패 (다른 PC 의 키 파일?): ";

// Reads through stream buffer iterators, so no byte is skipped as whitespace. A file that cannot
// be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The mask drops the file type bits that stat also puts in st_mode, leaving a value comparable
// with 0600 or 0700. A failed stat is reported and yields 0, because st starts zeroed.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Copies the bytes out so that gtest can compare and print whole keys as vectors.
std::vector<std::uint8_t> key_bytes(const DbKey& key) { return {key.bytes().begin(), key.bytes().end()}; }

}  // namespace

TEST(KeyStore, CreatesOnceThenLoadsTheSameKey) {
  test::TempDir dir;
  const fs::path data_dir = dir / "data";  // does not exist yet
  const MachineKeyWrap wrap("machine-a", kEntropy);

  ::testing::internal::CaptureStdout();
  auto created = keystore::load_or_create_db_key(data_dir, wrap);
  const std::string first_log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(created) << created.error().message;

  const fs::path key_file = data_dir / "dbkey.bin";
  EXPECT_TRUE(fs::is_regular_file(key_file));
  EXPECT_FALSE(fs::exists(data_dir / "dbkey.bin.tmp"));
  EXPECT_EQ(mode_of(data_dir), 0700u);
  EXPECT_EQ(mode_of(key_file), 0600u);
  const std::string record = "DB 키 생성: " + key_file.string();
  EXPECT_NE(first_log.find(record), std::string::npos) << first_log;
  // First and last position being equal means the record was logged exactly once.
  EXPECT_EQ(first_log.find(record), first_log.rfind(record));
  EXPECT_NE(key_bytes(*created), std::vector<std::uint8_t>(32, 0));

  // The file holds the sealed blob, never the key in the clear.
  const auto blob = read_bytes(key_file);
  const auto raw = key_bytes(*created);
  // std::search returns the end iterator when the 32 key bytes do not occur as one run anywhere in
  // the blob.
  EXPECT_EQ(std::search(blob.begin(), blob.end(), raw.begin(), raw.end()), blob.end());

  ::testing::internal::CaptureStdout();
  auto loaded = keystore::load_or_create_db_key(data_dir, wrap);
  const std::string second_log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(key_bytes(*loaded), key_bytes(*created));
  EXPECT_EQ(second_log.find("DB 키 생성"), std::string::npos);
  // Loading must leave the stored bytes untouched, so the file is compared with the copy taken
  // after creation.
  EXPECT_EQ(read_bytes(key_file), blob);
}

TEST(KeyStore, ThisMachineAndBuildRoundTrip) {
  std::string machine_id;
  // Extraction with >> stops at whitespace, so the line feed ending the file does not become part
  // of the identity.
  std::ifstream("/etc/machine-id") >> machine_id;
  if (machine_id.empty()) GTEST_SKIP() << "this machine has no /etc/machine-id";
  test::TempDir dir;
  // The overload without a wrap chooses identity and entropy itself; the checks below find out
  // which ones by opening the same file with explicit wraps.
  auto created = keystore::load_or_create_db_key(dir.path());
  ASSERT_TRUE(created) << created.error().message;
  auto loaded = keystore::load_or_create_db_key(dir.path());
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(key_bytes(*loaded), key_bytes(*created));
  // Sealed with this machine's identity and the build's entropy, nothing else.
  EXPECT_TRUE(keystore::load_or_create_db_key(dir.path(), MachineKeyWrap(machine_id, build::kKeyEntropy)));
  // Each of the two refusals changes one input and keeps the other right, so both are shown to
  // matter: first the entropy, then the identity with one character added.
  EXPECT_FALSE(keystore::load_or_create_db_key(dir.path(), MachineKeyWrap(machine_id, kEntropy)));
  EXPECT_FALSE(keystore::load_or_create_db_key(dir.path(), MachineKeyWrap(machine_id + "0", build::kKeyEntropy)));
}

TEST(KeyStore, KeyFileThatCannotBeUnprotectedIsRefusedAndKept) {
  struct Case {
    const char* name;
    MachineKeyWrap reader;
    // Left empty when the file stays intact and the reader's identity or entropy is what differs.
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"copied to another machine", MachineKeyWrap("machine-b", kEntropy), {}},
      {"sealed with another entropy", MachineKeyWrap("machine-a", "another.entropy.text.xxxxxxxxxx"), {}},
      {"one byte of the sealed key flipped", MachineKeyWrap("machine-a", kEntropy),
       [](std::vector<std::uint8_t>& b) { b[20] ^= 0x01; }},
      {"tag flipped", MachineKeyWrap("machine-a", kEntropy), [](std::vector<std::uint8_t>& b) { b.back() ^= 0x80; }},
      {"truncated", MachineKeyWrap("machine-a", kEntropy), [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 1); }},
      {"cut to a header", MachineKeyWrap("machine-a", kEntropy), [](std::vector<std::uint8_t>& b) { b.resize(10); }},
      {"empty", MachineKeyWrap("machine-a", kEntropy), [](std::vector<std::uint8_t>& b) { b.clear(); }},
      {"not ours", MachineKeyWrap("machine-a", kEntropy),
       [](std::vector<std::uint8_t>& b) { b.assign(64, 0x41); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // Every case seals a new key as machine-a in its own folder, so damage from one case cannot
    // reach the next.
    ASSERT_TRUE(keystore::load_or_create_db_key(dir.path(), MachineKeyWrap("machine-a", kEntropy)));
    const fs::path key_file = dir / "dbkey.bin";
    auto blob = read_bytes(key_file);
    // Calling an empty std::function throws, hence the test before the call.
    if (c.damage) {
      c.damage(blob);
      write_bytes(key_file, blob);
    }
    auto key = keystore::load_or_create_db_key(dir.path(), c.reader);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, ErrorKind::Crypto);
    EXPECT_TRUE(key.error().message.starts_with(kUnprotectPrefix)) << key.error().message;
    // The message must go on after the prefix, so that the cause of the failure is not lost.
    EXPECT_GT(key.error().message.size(), std::string(kUnprotectPrefix).size());
    // A refused key file is never replaced.
    EXPECT_EQ(read_bytes(key_file), blob);
  }
}

TEST(KeyStore, PayloadOfTheWrongLengthIsReportedAsDamaged) {
  test::TempDir dir;
  const MachineKeyWrap wrap("machine-a", kEntropy);
  // Sealing 16 bytes with the right wrap gives a file that unprotects without error, so the
  // refusal must come from the length check that follows.
  const std::vector<std::uint8_t> sixteen(16, 0x5a);
  auto blob = wrap.protect(sixteen);
  ASSERT_TRUE(blob);
  write_bytes(dir / "dbkey.bin", *blob);
  auto key = keystore::load_or_create_db_key(dir.path(), wrap);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), (PlatformError{"DB 키 파일 손상 — 길이 16 (기대 32)", ErrorKind::Crypto}));
}

TEST(KeyStore, StaleTemporaryFileIsOverwritten) {
  test::TempDir dir;
  const fs::path tmp = dir / "dbkey.bin.tmp";
  // The leftover is far longer than a sealed key. If it were written over without being cut, its
  // tail would survive and the size check below 100 bytes would fail.
  write_bytes(tmp, std::vector<std::uint8_t>(4096, 0x77));
  // These flags make mode 0744. The final file must still be 0600, so the leftover's mode may not
  // carry over.
  fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const MachineKeyWrap wrap("machine-a", kEntropy);
  auto created = keystore::load_or_create_db_key(dir.path(), wrap);
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_LT(fs::file_size(dir / "dbkey.bin"), 100u);
  EXPECT_EQ(mode_of(dir / "dbkey.bin"), 0600u);
  auto loaded = keystore::load_or_create_db_key(dir.path(), wrap);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(key_bytes(*loaded), key_bytes(*created));
}

TEST(KeyStore, IoFailuresAreIoErrorsAndLeaveNoKeyFile) {
  {
    // The key path exists but cannot be read as a file.
    test::TempDir dir;
    // A folder under the key file's name exists but gives no bytes; it must be reported as an
    // error and not taken for a missing key.
    fs::create_directory(dir / "dbkey.bin");
    auto key = keystore::load_or_create_db_key(dir.path(), MachineKeyWrap("machine-a", kEntropy));
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, ErrorKind::Io);
    EXPECT_FALSE(key.error().message.empty());
  }
  {
    // The data folder cannot be created: a file stands in its place.
    test::TempDir dir;
    write_bytes(dir / "data", {1, 2, 3});
    auto key = keystore::load_or_create_db_key(dir / "data" / "inner", MachineKeyWrap("machine-a", kEntropy));
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, ErrorKind::Io);
  }
  {
    // The temporary file cannot be written: a folder holds its name.
    test::TempDir dir;
    fs::create_directory(dir / "dbkey.bin.tmp");
    auto key = keystore::load_or_create_db_key(dir.path(), MachineKeyWrap("machine-a", kEntropy));
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, ErrorKind::Io);
    // The final name must not appear when the step through the temporary file fails.
    EXPECT_FALSE(fs::exists(dir / "dbkey.bin"));
    EXPECT_TRUE(fs::is_directory(dir / "dbkey.bin.tmp"));  // not ours to remove
  }
}

TEST(KeyStore, NoMachineIdentityRefusesToProtect) {
  test::TempDir dir;
  // With an empty identity the failure comes from protect, and neither the key file nor its
  // temporary file may be left behind.
  auto key = keystore::load_or_create_db_key(dir.path(), MachineKeyWrap("", kEntropy));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().kind, ErrorKind::Crypto);
  EXPECT_TRUE(key.error().message.starts_with("DPAPI protect 실패: ")) << key.error().message;
  EXPECT_FALSE(fs::exists(dir / "dbkey.bin"));
  EXPECT_FALSE(fs::exists(dir / "dbkey.bin.tmp"));
}

TEST(KeyStore, KeyToHexIsLowerCaseTwoDigitsPerByte) {
  std::array<std::uint8_t, 32> raw{};
  // Gives the bytes in between known values: index 3 becomes 3 * 8 + 3 = 27, or 1b in hex. The
  // largest, 31 * 8 + 3 = 251, still fits in a byte.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 8 + 3);
  raw[0] = 0x00;
  raw[1] = 0x0f;
  raw[2] = 0xa0;
  raw[31] = 0xff;
  const std::string hex = keystore::key_to_hex(DbKey(raw));
  ASSERT_EQ(hex.size(), 64u);
  // Byte i sits at offset 2 * i. The values 00 and 0f lose digits if leading zeros are dropped,
  // and a0 shows the letter case.
  EXPECT_EQ(hex.substr(0, 6), "000fa0");
  EXPECT_EQ(hex.substr(6, 2), "1b");
  EXPECT_EQ(hex.substr(62), "ff");
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(KeyStore, KeyOwnerWipesOnMoveAndDestruction) {
  std::vector<std::vector<std::uint8_t>> wiped;
  // The observer receives the bytes after they were cleared, which is why the copies are expected
  // to be all zero. It holds a reference to wiped, so it is taken out again before that vector
  // goes out of scope.
  keystore::test_hooks::set_wipe_observer(
      [&](std::span<const std::uint8_t, 32> bytes) { wiped.emplace_back(bytes.begin(), bytes.end()); });
  std::array<std::uint8_t, 32> raw{};
  raw.fill(0xab);
  {
    DbKey first(raw);
    DbKey second(std::move(first));
    // Reading the moved-from key is intended: a move has to leave zeros in the source.
    EXPECT_EQ(first.bytes()[0], 0);
    EXPECT_EQ(second.bytes()[0], 0xab);
  }
  keystore::test_hooks::set_wipe_observer({});
  // The move wiped the source, and each destruction wiped its bytes.
  ASSERT_EQ(wiped.size(), 3u);
  for (const auto& bytes : wiped) EXPECT_EQ(bytes, std::vector<std::uint8_t>(32, 0));
}
