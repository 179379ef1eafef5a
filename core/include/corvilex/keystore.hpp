// The database key and its key file.
//
// The 32-byte database key lives in "dbkey.bin" in the data folder, sealed by a
// machine-bound key wrap: a key file copied to another machine, or sealed by a
// build with another protection entropy, cannot be opened. The key itself is
// never written in the clear and never logged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "corvilex/error.hpp"

namespace corvilex::keystore {

inline constexpr std::size_t DB_KEY_BYTES = 32;
inline constexpr char kKeyFileName[] = "dbkey.bin";
inline constexpr char kKeyTempFileName[] = "dbkey.bin.tmp";

// Overwrites the bytes with zeros through volatile writes the compiler may not
// remove or merge, also when the memory is released right afterwards.
void secure_wipe(void* data, std::size_t size);

// Owner of the raw 32-byte database key: not copyable; moving hands the bytes
// over and wipes the source; destruction wipes the bytes.
class DbKey {
 public:
  DbKey() = default;
  explicit DbKey(std::span<const std::uint8_t, DB_KEY_BYTES> bytes);
  DbKey(DbKey&& other) noexcept;
  DbKey& operator=(DbKey&& other) noexcept;
  DbKey(const DbKey&) = delete;
  DbKey& operator=(const DbKey&) = delete;
  ~DbKey() { wipe(); }

  std::span<const std::uint8_t, DB_KEY_BYTES> bytes() const { return bytes_; }
  // Zeros the key (tells the wipe observer, if one is set).
  void wipe();

 private:
  std::array<std::uint8_t, DB_KEY_BYTES> bytes_{};
};

// Bytes that are wiped when released (unwrapped key material).
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  SecretBytes(SecretBytes&& other) noexcept = default;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { secure_wipe(bytes_.data(), bytes_.size()); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  // Shrinks without reallocating (the tail is wiped first).
  void shrink(std::size_t size);

 private:
  std::vector<std::uint8_t> bytes_;
};

// Protection of small secrets so that only this machine, under this build's
// protection entropy, can recover them. Errors: a text describing the failure,
// which the key store puts into its messages.
class KeyProtector {
 public:
  virtual ~KeyProtector() = default;
  // Seals the secret; the blob is opaque and self-contained.
  virtual std::expected<std::vector<std::uint8_t>, std::string> protect(std::span<const std::uint8_t> secret) const = 0;
  // Opens a blob made by protect(); a damaged blob, another machine or another
  // entropy fail, never yielding wrong bytes.
  virtual std::expected<SecretBytes, std::string> unprotect(std::span<const std::uint8_t> blob) const = 0;
};

// The machine-bound wrap: AES-256-GCM under a key derived with HKDF-SHA256 from
// the machine identity and the protection entropy.
class MachineKeyWrap final : public KeyProtector {
 public:
  // This machine (/etc/machine-id) and this build's protection entropy.
  MachineKeyWrap();
  // An explicit machine identity and entropy (for tools and tests).
  MachineKeyWrap(std::string machine_id, std::string entropy);

  std::expected<std::vector<std::uint8_t>, std::string> protect(std::span<const std::uint8_t> secret) const override;
  std::expected<SecretBytes, std::string> unprotect(std::span<const std::uint8_t> blob) const override;

 private:
  std::string machine_id_;  // empty when it could not be read
  std::string machine_id_error_;
  std::string entropy_;
};

// Reads and unseals dbkey.bin in the data folder, or, when there is none,
// creates the data folder (0700), draws a new random key and saves it sealed
// (through dbkey.bin.tmp and a rename, mode 0600). Errors: Crypto or Io.
Result<DbKey> load_or_create_db_key(const std::filesystem::path& data_dir);
Result<DbKey> load_or_create_db_key(const std::filesystem::path& data_dir, const KeyProtector& protector);

// 64 lower-case hex digits, high nibble first, bytes in key order. The text is
// the key: wipe it (secure_wipe) when done and never log it.
std::string key_to_hex(const DbKey& key);

namespace test_hooks {
// Called by DbKey::wipe() right after the bytes were zeroed and before the
// memory is released, with those bytes. Tests only; pass {} to clear.
void set_wipe_observer(std::function<void(std::span<const std::uint8_t, DB_KEY_BYTES>)> observer);
}  // namespace test_hooks

}  // namespace corvilex::keystore
