// Support reset codes: the support desk's Ed25519 public key and the codes
// "CVR1.<yyyymmdd>.<signature>" that it signs for one installation and day.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvilex/error.hpp"

namespace corvilex::accounts {

// Codes are accepted from one day before to three days after their issue date;
// users are told "four days counting the issue date".
inline constexpr int kResetCodeValidDays = 4;
inline constexpr std::size_t kResetCodesKept = 20;
inline constexpr std::size_t kResetCodeFailDetailChars = 80;

// A checked Ed25519 public key (a valid compressed curve point).
class SupportKey {
 public:
  // Checks that the 32 bytes decode to a curve point; Validation "공개키 오류: {}" otherwise.
  static Result<SupportKey> from_bytes(const std::array<std::uint8_t, 32>& bytes);

  // True when `signature` (64 bytes) is a valid Ed25519 signature of `message`.
  bool verify(std::string_view message, const std::uint8_t* signature, std::size_t signature_size) const;

  const std::array<std::uint8_t, 32>& bytes() const { return bytes_; }

 private:
  explicit SupportKey(const std::array<std::uint8_t, 32>& bytes) : bytes_(bytes) {}
  std::array<std::uint8_t, 32> bytes_{};
};

// Decodes the build's key text: white space removed, then standard base64 with
// padding or URL-safe base64 without; 32 raw bytes or the 44-byte DER form.
Result<SupportKey> decode_support_key(std::string_view key_text);

// "<label>:<INSTALL ID>:<yyyymmdd>", the text a code signs.
std::string reset_code_message(std::string_view label, std::string_view install_id,
                               std::chrono::year_month_day issued);

// Removes white space, quotation marks and apostrophes from a pasted code.
std::string normalize_reset_code(std::string_view code);

struct CheckedResetCode {
  std::chrono::year_month_day issued;
  std::string message;  // the signed message
};

// Checks format, validity window and signature of a pasted code, in that order;
// the first failure gives Validation with its message.
Result<CheckedResetCode> check_reset_code(std::string_view code, std::string_view install_id,
                                          std::chrono::year_month_day today, const SupportKey& key,
                                          std::string_view label);

// "%Y-%m-%d" and "%Y%m%d" texts of a date.
std::string date_text(std::chrono::year_month_day date);
std::string compact_date_text(std::chrono::year_month_day date);

}  // namespace corvilex::accounts
