// The machine-bound key wrap: this machine's identity plus the build's
// protection entropy decide the wrapping key, so a blob opens only on the
// machine and under the build that sealed it.
//
// Blob layout: "CVK1" | 12-byte nonce | ciphertext | 16-byte GCM tag. The
// four-byte header is authenticated as associated data.

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include "corvilex/build_settings.hpp"
#include "corvilex/keystore.hpp"

namespace corvilex::keystore {

namespace {

// protect() writes these bytes and authenticates them, and unprotect() compares them first, so a
// changed value makes existing blobs unreadable.
constexpr std::array<std::uint8_t, 4> kMagic = {'C', 'V', 'K', '1'};
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kWrapKeyBytes = 32;
// This text goes into the key derivation: changing it gives another wrapping key, and blobs sealed
// before the change fail authentication.
constexpr char kHkdfInfo[] = "corvilex database key wrap v1";
// Tried in this order; the first file with text other than white space supplies the identity.
constexpr const char* kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};

// sizeof counts the closing zero of the text, hence the minus one.
static_assert(sizeof(build::kKeyEntropy) - 1 == 31, "the protection entropy text is 31 bytes");

std::string openssl_text(std::string_view what) {
  // The oldest queued error is reported and the rest are dropped, so leftovers are not attached to
  // a later failure. With an empty queue the caller's text stands alone.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(what);
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return std::string(what) + " (" + buf + ")";
}

// A text file usually ends in a newline, which would otherwise become part of the key material:
// "abc\n" gives first 0 and last 2, so three characters are kept. White space alone gives an empty
// text, which the constructor treats as no identity.
std::string trim(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// One deleter serves three OpenSSL types; the pointer type picks the matching free function.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};

// The wrapping key: HKDF-SHA256 over the machine identity, salted with the
// protection entropy.
std::expected<SecretBytes, std::string> derive_wrap_key(const std::string& machine_id, const std::string& entropy) {
  std::unique_ptr<EVP_KDF, CtxFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return std::unexpected(openssl_text("HKDF 를 쓸 수 없습니다"));
  std::unique_ptr<EVP_KDF_CTX, CtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return std::unexpected(openssl_text("HKDF 를 쓸 수 없습니다"));
  // A writable array, because the parameter constructor takes a non-const char pointer; the length
  // 0 passed with it makes OpenSSL measure the text itself.
  char digest[] = "SHA256";
  // The parameters point at the callers' strings without copying them, so those must stay alive
  // and unchanged until EVP_KDF_derive returns. The info length leaves out the closing zero.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(machine_id.data()), machine_id.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(entropy.data()), entropy.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kHkdfInfo), sizeof(kHkdfInfo) - 1),
      OSSL_PARAM_construct_end(),
  };
  SecretBytes key(kWrapKeyBytes);
  if (EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) != 1) {
    return std::unexpected(openssl_text("HKDF 키 유도 실패"));
  }
  return key;
}

}  // namespace

// Construction does not report a missing identity. The message is kept in machine_id_error_, and
// protect() and unprotect() return it while machine_id_ is empty.
MachineKeyWrap::MachineKeyWrap() : entropy_(build::kKeyEntropy) {
  for (const char* file : kMachineIdFiles) {
    std::ifstream in(file);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    machine_id_ = trim(text.str());
    if (!machine_id_.empty()) return;
  }
  machine_id_error_ = "기기 식별자를 읽지 못했습니다 (/etc/machine-id)";
}

// The identity is used as given, without trimming, so "abc" and "abc\n" derive different wrapping
// keys.
MachineKeyWrap::MachineKeyWrap(std::string machine_id, std::string entropy)
    : machine_id_(std::move(machine_id)), entropy_(std::move(entropy)) {
  if (machine_id_.empty()) machine_id_error_ = "기기 식별자가 비어 있습니다";
}

std::expected<std::vector<std::uint8_t>, std::string> MachineKeyWrap::protect(
    std::span<const std::uint8_t> secret) const {
  if (machine_id_.empty()) return std::unexpected(machine_id_error_);
  auto wrap_key = derive_wrap_key(machine_id_, entropy_);
  if (!wrap_key) return std::unexpected(wrap_key.error());

  // GCM ciphertext is as long as its input: a 32-byte secret takes 4 + 12 + 32 + 16 = 64 bytes,
  // with the nonce at offset 4, the ciphertext at 16 and the tag at 48.
  std::vector<std::uint8_t> blob(kMagic.size() + kNonceBytes + secret.size() + kTagBytes);
  std::copy(kMagic.begin(), kMagic.end(), blob.begin());
  std::uint8_t* nonce = blob.data() + kMagic.size();
  std::uint8_t* out = nonce + kNonceBytes;
  std::uint8_t* tag = out + secret.size();
  // The same machine and entropy derive the same wrapping key each time, and GCM must not see a
  // nonce twice under one key, so a new one is drawn per blob.
  if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return std::unexpected(openssl_text("난수 생성 실패"));

  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The order matters: the null output marks the header as associated data, which must precede the
  // secret, and the tag can be fetched after the final step has completed it.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, wrap_key->data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, kMagic.data(), static_cast<int>(kMagic.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &len, secret.data(), static_cast<int>(secret.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) != 1) {
    return std::unexpected(openssl_text("AES-256-GCM 암호화 실패"));
  }
  return blob;
}

std::expected<SecretBytes, std::string> MachineKeyWrap::unprotect(std::span<const std::uint8_t> blob) const {
  if (machine_id_.empty()) return std::unexpected(machine_id_error_);
  // The shortest accepted blob is 32 bytes, with no ciphertext. Testing the length first keeps the
  // header comparison inside the buffer and keeps the subtraction for in_size from wrapping
  // around.
  if (blob.size() < kMagic.size() + kNonceBytes + kTagBytes ||
      !std::equal(kMagic.begin(), kMagic.end(), blob.begin())) {
    return std::unexpected("키 블롭 형식이 아닙니다 (" + std::to_string(blob.size()) + " 바이트)");
  }
  auto wrap_key = derive_wrap_key(machine_id_, entropy_);
  if (!wrap_key) return std::unexpected(wrap_key.error());

  const std::uint8_t* nonce = blob.data() + kMagic.size();
  const std::uint8_t* in = nonce + kNonceBytes;
  // A 64-byte blob leaves 64 - 4 - 12 - 16 = 32 bytes of ciphertext, and the tag starts right
  // after them.
  const std::size_t in_size = blob.size() - kMagic.size() - kNonceBytes - kTagBytes;
  std::array<std::uint8_t, kTagBytes> tag{};
  std::copy_n(in + in_size, kTagBytes, tag.begin());

  SecretBytes plain(in_size);
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The header is fed in again exactly as protect() did, or the tag would not match. The expected
  // tag has to be set before the final step, which does the comparison.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, wrap_key->data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, kMagic.data(), static_cast<int>(kMagic.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.data(), &len, in, static_cast<int>(in_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1) {
    return std::unexpected(openssl_text("AES-256-GCM 복호화 실패"));
  }
  int final_len = 0;
  // A failed tag check means another machine, another entropy or a damaged
  // blob; the decrypted bytes are discarded (and wiped) unread.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &final_len) != 1) {
    // This failure has its own message, so queued OpenSSL errors are cleared rather than left for
    // openssl_text() to pick up later.
    ERR_clear_error();
    return std::unexpected(std::string("인증 실패 — 이 기기·이 빌드에서 보호한 키가 아닙니다"));
  }
  // GCM adds no padding, so the final step yields 0 bytes and 32 + 0 keeps a 32-byte secret at
  // full length.
  plain.shrink(static_cast<std::size_t>(len + final_len));
  return plain;
}

}  // namespace corvilex::keystore
