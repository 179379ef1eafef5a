// Test-only stand-in for the support desk: an Ed25519 key pair made with
// OpenSSL, which signs reset-code messages and writes whole codes.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/accounts/support_code.hpp"
#include "corvilex/accounts/text.hpp"

namespace corvilex::test_support {

class Ed25519Signer {
 public:
  Ed25519Signer() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
    if (!key_) throw std::runtime_error("Ed25519 key generation failed");
  }

  std::array<std::uint8_t, 32> public_bytes() const {
    std::array<std::uint8_t, 32> out{};
    std::size_t len = out.size();
    EVP_PKEY_get_raw_public_key(key_.get(), out.data(), &len);
    return out;
  }

  // The public key as the build setting holds it: standard base64, 44 characters.
  std::string public_key_text() const {
    const auto raw = public_bytes();
    return accounts::base64_encode(raw.data(), raw.size(), accounts::Base64Alphabet::Standard,
                                   accounts::Base64Padding::Required);
  }

  accounts::SupportKey support_key() const { return accounts::SupportKey::from_bytes(public_bytes()).value(); }

  std::vector<std::uint8_t> sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key_.get());
    std::vector<std::uint8_t> sig(64);
    std::size_t len = sig.size();
    EVP_DigestSign(md.get(), sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    sig.resize(len);
    return sig;
  }

  // "CVR1.<yyyymmdd>.<signature>" for an installation id and issue date.
  std::string code(std::string_view label, std::string_view install_id, std::chrono::year_month_day issued) const {
    const auto sig = sign(accounts::reset_code_message(label, install_id, issued));
    return "CVR1." + accounts::compact_date_text(issued) + "." +
           accounts::base64_encode(sig.data(), sig.size(), accounts::Base64Alphabet::UrlSafe,
                                   accounts::Base64Padding::None);
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace corvilex::test_support
