/*
 * Supplies the database key: an existing key file is read and unprotected, otherwise a random key
 * is drawn, protected and saved. A KeyProtector converts between the raw key and the stored blob,
 * so the file handling here does not depend on how the wrapping works. DbKey and SecretBytes hold
 * plain key bytes and overwrite them when they are replaced. A new key is returned after its blob
 * has been saved, so a failed save yields an error and no key.
 */
#include "corvilex/keystore.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "corvilex/durable_file.hpp"
#include "corvilex/log.hpp"

namespace corvilex::keystore {

namespace fs = std::filesystem;

namespace {

constexpr char kLogTarget[] = "corvilex_core::keystore";

// The function-local static is built on first use, so it is ready even for a key wiped while other
// globals are still being set up.
std::function<void(std::span<const std::uint8_t, DB_KEY_BYTES>)>& wipe_observer() {
  static std::function<void(std::span<const std::uint8_t, DB_KEY_BYTES>)> observer;
  return observer;
}

PlatformError errno_error(int err) { return error_from_io(std::error_code(err, std::system_category())); }

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& path) {
  durable::File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return std::unexpected(errno_error(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[4096];
  // A 5000-byte regular file typically arrives as 4096 bytes, then 904, then 0 for the end. An
  // empty file gives an empty vector, which is left to the protector to judge.
  for (;;) {
    const ssize_t n = ::read(file.descriptor(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

Result<DbKey> load_key(const fs::path& key_path, const KeyProtector& protector) {
  auto blob = read_whole_file(key_path);
  if (!blob) return std::unexpected(blob.error());
  auto secret = protector.unprotect(*blob);
  if (!secret) return fail(ErrorKind::Crypto, "DPAPI unprotect 실패 (다른 PC 의 키 파일?): " + secret.error());
  // The fixed-size span below requires exactly DB_KEY_BYTES bytes, so the length has to be checked
  // before it is built.
  if (secret->size() != DB_KEY_BYTES) {
    // SecretBytes wipes the wrong-sized buffer on release.
    return fail(ErrorKind::Crypto, "DB 키 파일 손상 — 길이 " + std::to_string(secret->size()) + " (기대 " +
                                       std::to_string(DB_KEY_BYTES) + ")");
  }
  return DbKey(std::span<const std::uint8_t, DB_KEY_BYTES>(secret->data(), DB_KEY_BYTES));
}

Result<DbKey> create_key(const fs::path& data_dir, const fs::path& key_path, const KeyProtector& protector) {
  if (auto made = durable::create_private_dirs(data_dir); !made) return std::unexpected(made.error());

  std::array<std::uint8_t, DB_KEY_BYTES> raw{};
  // Success is exactly 1; OpenSSL reports failure as 0 or a negative value, so a plain truth test
  // would let -1 through.
  if (RAND_priv_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    secure_wipe(raw.data(), raw.size());
    return fail(ErrorKind::Crypto, "DPAPI protect 실패: 난수 생성기를 쓰지 못했습니다");
  }
  DbKey key(raw);
  // DbKey has its own copy by now, so the stack buffer is cleared before the calls that may return
  // early.
  secure_wipe(raw.data(), raw.size());

  auto blob = protector.protect(key.bytes());
  if (!blob) return fail(ErrorKind::Crypto, "DPAPI protect 실패: " + blob.error());

  // The key (DbKey) is wiped on every early return below by its destructor.
  if (auto saved = durable::replace_private_file(key_path, data_dir / kKeyTempFileName, *blob); !saved) {
    return std::unexpected(saved.error());
  }

  log::info(kLogTarget, "DB 키 생성: " + key_path.string());
  return key;
}

}  // namespace

void secure_wipe(void* data, std::size_t size) {
  // Writes through a volatile pointer have to be carried out, while a plain fill of a buffer about
  // to be released could be optimized away.
  volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

// ---- DbKey ----

DbKey::DbKey(std::span<const std::uint8_t, DB_KEY_BYTES> bytes) { std::memcpy(bytes_.data(), bytes.data(), DB_KEY_BYTES); }

DbKey::DbKey(DbKey&& other) noexcept {
  std::memcpy(bytes_.data(), other.bytes_.data(), DB_KEY_BYTES);
  // The array lies inside the object, so a move has to copy it; wiping the source leaves one
  // holder of the key.
  other.wipe();
}

DbKey& DbKey::operator=(DbKey&& other) noexcept {
  // A self-move would otherwise wipe the key before copying it.
  if (this != &other) {
    wipe();
    std::memcpy(bytes_.data(), other.bytes_.data(), DB_KEY_BYTES);
    other.wipe();
  }
  return *this;
}

void DbKey::wipe() {
  secure_wipe(bytes_.data(), bytes_.size());
  // The observer runs after the overwrite and so sees zeros. It must not throw, because the
  // noexcept moves call this method.
  if (const auto& observer = wipe_observer()) observer(bytes_);
}

// ---- SecretBytes ----

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // The old buffer is cleared first, since the vector's move assignment may free it without
    // overwriting it.
    secure_wipe(bytes_.data(), bytes_.size());
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

void SecretBytes::shrink(std::size_t size) {
  if (size >= bytes_.size()) return;
  // resize() just lowers the count and would leave the cut bytes in the spare capacity, where a
  // wipe by size no longer reaches them.
  secure_wipe(bytes_.data() + size, bytes_.size() - size);
  bytes_.resize(size);  // shrinking never reallocates
}

// ---- key store ----

std::string key_to_hex(const DbKey& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(DB_KEY_BYTES * 2);
  for (const std::uint8_t b : key.bytes()) {
    // The high half comes first and small values keep their zero: 0xa7 gives "a7" and 0x05 gives
    // "05", so the text has two digits per byte.
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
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
