// Password policy, the password hint check, and Argon2id hashing in PHC form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvilex/error.hpp"

namespace corvilex::accounts {

inline constexpr std::size_t kPasswordMinChars = 6;
inline constexpr std::size_t kHintMaxChars = 60;

// Refused passwords, compared after full lower-casing.
inline constexpr std::array<std::string_view, 11> kCommonPasswords = {
    "123456", "1234567", "12345678", "123456789", "1234567890", "654321",
    "abcdef", "qwerty",  "password", "corvilex",  "000000"};

// Parameters of every new hash: Argon2id v19, 64 MiB, 3 passes, 1 lane.
inline constexpr std::uint32_t kArgon2MemoryKib = 65536;
inline constexpr std::uint32_t kArgon2TimeCost = 3;
inline constexpr std::uint32_t kArgon2Lanes = 1;
inline constexpr std::size_t kArgon2SaltBytes = 16;
inline constexpr std::size_t kArgon2HashBytes = 32;

// Nothing, or Validation with the message of the first rule that fails.
Status check_password_policy(std::string_view password);

// The hint to keep (trimmed), none when absent or blank, or Validation.
// The password has passed check_password_policy before.
Result<std::optional<std::string>> check_password_hint(const std::optional<std::string>& hint,
                                                       std::string_view password);

// A new PHC string "$argon2id$v=19$m=65536,t=3,p=1$<salt>$<hash>" (97 characters).
Result<std::string> hash_password(std::string_view password);

// True when the password matches the stored PHC string. Never fails: any text
// that does not parse or verify gives false. A missing "v=" means version 19.
bool verify_password(std::string_view password, std::string_view phc_text);

}  // namespace corvilex::accounts
