#include "corvilex/keystore.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "corvilex/log.hpp"

namespace corvilex::keystore {

namespace fs = std::filesystem;

namespace {

constexpr char kLogTarget[] = "corvilex_core::keystore";

std::function<void(std::span<const std::uint8_t, DB_KEY_BYTES>)>& wipe_observer() {
  static std::function<void(std::span<const std::uint8_t, DB_KEY_BYTES>)> observer;
  return observer;
}

PlatformError errno_error(int err) { return error_from_io(std::error_code(err, std::system_category())); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the close's own failure (a late write error).
  int release_close() {
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno_error(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

// Creates or truncates the file with mode 0600 (also when it existed with
// another mode) and writes the bytes durably.
Status write_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(errno_error(errno));
  if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(errno_error(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return std::unexpected(errno_error(errno));
  if (const int err = fd.release_close(); err != 0) return std::unexpected(errno_error(err));
  return {};
}

// Makes a finished rename durable; a failure here changes nothing for the caller.
void sync_dir(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

Result<DbKey> load_key(const fs::path& key_path, const KeyProtector& protector) {
  auto blob = read_whole_file(key_path);
  if (!blob) return std::unexpected(blob.error());
  auto secret = protector.unprotect(*blob);
  if (!secret) return fail(ErrorKind::Crypto, "DPAPI unprotect 실패 (다른 PC 의 키 파일?): " + secret.error());
  if (secret->size() != DB_KEY_BYTES) {
    // SecretBytes wipes the wrong-sized buffer on release.
    return fail(ErrorKind::Crypto, "DB 키 파일 손상 — 길이 " + std::to_string(secret->size()) + " (기대 " +
                                       std::to_string(DB_KEY_BYTES) + ")");
  }
  return DbKey(std::span<const std::uint8_t, DB_KEY_BYTES>(secret->data(), DB_KEY_BYTES));
}

Result<DbKey> create_key(const fs::path& data_dir, const fs::path& key_path, const KeyProtector& protector) {
  if (auto made = create_private_dirs(data_dir); !made) return std::unexpected(made.error());

  std::array<std::uint8_t, DB_KEY_BYTES> raw{};
  if (RAND_priv_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    secure_wipe(raw.data(), raw.size());
    return fail(ErrorKind::Crypto, "DPAPI protect 실패: 난수 생성기를 쓰지 못했습니다");
  }
  DbKey key(raw);
  secure_wipe(raw.data(), raw.size());

  auto blob = protector.protect(key.bytes());
  if (!blob) return fail(ErrorKind::Crypto, "DPAPI protect 실패: " + blob.error());

  // The key (DbKey) is wiped on every early return below by its destructor.
  const fs::path tmp_path = data_dir / kKeyTempFileName;
  // A partial temporary file is of no use; the next creation writes it anew.
  auto drop_tmp = [&] {
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(tmp_path, ignored))) fs::remove(tmp_path, ignored);
  };
  if (auto written = write_private_file(tmp_path, *blob); !written) {
    drop_tmp();
    return std::unexpected(written.error());
  }
  std::error_code ec;
  fs::rename(tmp_path, key_path, ec);
  if (ec) {
    drop_tmp();
    return std::unexpected(error_from_io(ec));
  }
  sync_dir(data_dir);

  log::info(kLogTarget, "DB 키 생성: " + key_path.string());
  return key;
}

}  // namespace

void secure_wipe(void* data, std::size_t size) {
  volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

// ---- DbKey ----

DbKey::DbKey(std::span<const std::uint8_t, DB_KEY_BYTES> bytes) { std::memcpy(bytes_.data(), bytes.data(), DB_KEY_BYTES); }

DbKey::DbKey(DbKey&& other) noexcept {
  std::memcpy(bytes_.data(), other.bytes_.data(), DB_KEY_BYTES);
  other.wipe();
}

DbKey& DbKey::operator=(DbKey&& other) noexcept {
  if (this != &other) {
    wipe();
    std::memcpy(bytes_.data(), other.bytes_.data(), DB_KEY_BYTES);
    other.wipe();
  }
  return *this;
}

void DbKey::wipe() {
  secure_wipe(bytes_.data(), bytes_.size());
  if (const auto& observer = wipe_observer()) observer(bytes_);
}

// ---- SecretBytes ----

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    secure_wipe(bytes_.data(), bytes_.size());
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

void SecretBytes::shrink(std::size_t size) {
  if (size >= bytes_.size()) return;
  secure_wipe(bytes_.data() + size, bytes_.size() - size);
  bytes_.resize(size);  // shrinking never reallocates
}

// ---- key store ----

std::string key_to_hex(const DbKey& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(DB_KEY_BYTES * 2);
  for (const std::uint8_t b : key.bytes()) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

Status create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  const auto st = fs::status(dir, ec);
  if (!ec && fs::is_directory(st)) return {};
  // Create the missing parents first, with the usual mode; only our own leaf
  // folder is restricted to the owner.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    fs::create_directories(dir.parent_path(), ec);
    if (ec) return std::unexpected(error_from_io(ec));
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_error(errno));
  if (!fs::is_directory(dir, ec)) {
    return std::unexpected(error_from_io(ec ? ec : std::make_error_code(std::errc::not_a_directory)));
  }
  return {};
}

Result<DbKey> load_or_create_db_key(const fs::path& data_dir) { return load_or_create_db_key(data_dir, MachineKeyWrap()); }

Result<DbKey> load_or_create_db_key(const fs::path& data_dir, const KeyProtector& protector) {
  const fs::path key_path = data_dir / kKeyFileName;
  std::error_code ec;
  const auto st = fs::status(key_path, ec);
  // "Exists" means its metadata can be read: then it is loaded, never replaced.
  if (!ec && st.type() != fs::file_type::not_found) return load_key(key_path, protector);
  return create_key(data_dir, key_path, protector);
}

namespace test_hooks {
void set_wipe_observer(std::function<void(std::span<const std::uint8_t, DB_KEY_BYTES>)> observer) {
  wipe_observer() = std::move(observer);
}
}  // namespace test_hooks

}  // namespace corvilex::keystore
