/*
 * Checks new passwords and hints, and makes and verifies Argon2 password hashes. hash_password
 * writes its parameters and salt into the text it returns, and verify_password parses them back
 * out and computes the hash again with them. Stored hashes therefore stay verifiable when the cost
 * constants change; only new hashes follow the new values.
 */
#include "corvilex/accounts/password.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

#include "corvilex/accounts/text.hpp"

namespace corvilex::accounts {

// Length is counted in code points, not bytes, so a Korean syllable in one code point counts as
// one. The first rule broken decides the message.
Status check_password_policy(std::string_view password) {
  const std::vector<char32_t> chars = code_points(password);
  if (chars.size() < kPasswordMinChars) {
    return fail(ErrorKind::Validation, "비밀번호는 " + std::to_string(kPasswordMinChars) + "자 이상이어야 합니다");
  }
  for (char32_t c : chars) {
    if (is_white_space(c)) return fail(ErrorKind::Validation, "비밀번호에 공백은 넣을 수 없습니다");
  }
  bool all_same = true;
  for (char32_t c : chars) all_same = all_same && c == chars.front();
  if (all_same) return fail(ErrorKind::Validation, "같은 글자만 반복한 비밀번호는 쓸 수 없습니다");
  const std::string lower = to_lower_full(password);
  // The whole lower-cased password is compared, so an entry in the list can match only if it is
  // itself written in lower case.
  for (std::string_view common : kCommonPasswords) {
    if (lower == common) return fail(ErrorKind::Validation, "너무 흔한 비밀번호입니다. 다른 것으로 정해 주세요");
  }
  return {};
}

// An absent or blank hint gives an empty value, which is not an error. Otherwise the trimmed hint
// is returned, unless it is too long or contains the password in whatever case: "my BLUE77 cat" is
// refused for "blue77".
Result<std::optional<std::string>> check_password_hint(const std::optional<std::string>& hint,
                                                       std::string_view password) {
  if (!hint) return std::optional<std::string>{};
  const std::string_view trimmed = trim_white_space(*hint);
  if (trimmed.empty()) return std::optional<std::string>{};
  if (char_count(trimmed) > kHintMaxChars) return fail(ErrorKind::Validation, "힌트는 60자 이내");
  const std::string lower_password = to_lower_full(password);
  // An empty password is left out of the search, because an empty text is found in every hint.
  if (!lower_password.empty() && to_lower_full(trimmed).find(lower_password) != std::string::npos) {
    return fail(ErrorKind::Validation,
                "힌트에 비밀번호 자체가 들어 있습니다. 힌트는 누구나 볼 수 있으니 떠올릴 실마리만 적어 주세요");
  }
  return std::optional<std::string>(std::string(trimmed));
}

Result<std::string> hash_password(std::string_view password) {
  std::uint8_t salt[kArgon2SaltBytes];
  if (RAND_bytes(salt, sizeof salt) != 1) {
    char buf[256];
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    return fail(ErrorKind::Internal, std::string("비밀번호 해시에 쓸 난수를 만들지 못했습니다: ") + buf);
  }
  // The length includes the terminating null that argon2_hash writes; the resize at the end cuts
  // the text at that null.
  const std::size_t encoded_len =
      argon2_encodedlen(kArgon2TimeCost, kArgon2MemoryKib, kArgon2Lanes, sizeof salt, kArgon2HashBytes, Argon2_id);
  std::string encoded(encoded_len, '\0');
  const int rc = argon2_hash(kArgon2TimeCost, kArgon2MemoryKib, kArgon2Lanes, password.data(), password.size(), salt,
                             sizeof salt, nullptr, kArgon2HashBytes, encoded.data(), encoded.size(), Argon2_id,
                             ARGON2_VERSION_13);
  OPENSSL_cleanse(salt, sizeof salt);
  if (rc != ARGON2_OK) return fail(ErrorKind::Internal, std::string("비밀번호 해시 실패: ") + argon2_error_message(rc));
  encoded.resize(encoded.find('\0'));
  return encoded;
}

namespace {

struct PhcArgon2 {
  // These defaults are replaced by what the text says; a text without a version part is computed
  // as version 1.3.
  argon2_type type = Argon2_id;
  std::uint32_t version = ARGON2_VERSION_13;
  std::uint32_t m = 0;
  std::uint32_t t = 0;
  std::uint32_t p = 0;
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> hash;
};

// A PHC decimal: ASCII digits, no sign, no leading zero, fits 32 bits.
std::optional<std::uint32_t> parse_decimal(std::string_view s) {
  // "0" itself is allowed, while "007" and an empty text are not.
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end test refuses digits followed by something else, such as "12x".
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty pieces are kept, so "a,,b" gives three. The pieces are views into s and must not outlive
// it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// $<alg>[$v=<n>]$m=<n>,t=<n>,p=<n>$<salt>$<hash>, parameters in any order, each once.
std::optional<PhcArgon2> parse_phc(std::string_view text) {
  const std::vector<std::string_view> parts = split(text, '$');
  // The leading '$' makes the first piece empty, so a full text splits into six pieces and one
  // without a version into five.
  if (parts.size() != 5 && parts.size() != 6) return std::nullopt;
  if (!parts[0].empty()) return std::nullopt;
  PhcArgon2 phc;
  if (parts[1] == "argon2id") {
    phc.type = Argon2_id;
  } else if (parts[1] == "argon2i") {
    phc.type = Argon2_i;
  } else if (parts[1] == "argon2d") {
    phc.type = Argon2_d;
  } else {
    return std::nullopt;
  }
  std::size_t next = 2;
  if (parts.size() == 6) {
    const std::string_view v = parts[next++];
    if (!v.starts_with("v=")) return std::nullopt;
    const auto version = parse_decimal(v.substr(2));
    if (!version || (*version != ARGON2_VERSION_10 && *version != ARGON2_VERSION_13)) return std::nullopt;
    phc.version = *version;
  }
  bool seen_m = false, seen_t = false, seen_p = false;
  for (std::string_view param : split(parts[next++], ',')) {
    const std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view name = param.substr(0, eq);
    const auto value = parse_decimal(param.substr(eq + 1));
    if (!value) return std::nullopt;
    // Picks the flag for this parameter; an unknown name gives null, and a flag already set means
    // a repeated parameter. Both refuse the text.
    bool* seen = name == "m" ? &seen_m : name == "t" ? &seen_t : name == "p" ? &seen_p : nullptr;
    if (seen == nullptr || *seen) return std::nullopt;
    *seen = true;
    (name == "m" ? phc.m : name == "t" ? phc.t : phc.p) = *value;
  }
  if (!seen_m || !seen_t || !seen_p) return std::nullopt;
  auto salt = base64_decode(parts[next++], Base64Alphabet::Standard, Base64Padding::None);
  auto hash = base64_decode(parts[next++], Base64Alphabet::Standard, Base64Padding::None);
  if (!salt || !hash || hash->empty()) return std::nullopt;
  phc.salt = std::move(*salt);
  phc.hash = std::move(*hash);
  return phc;
}

}  // namespace

// Returns false for a wrong password as well as for a stored text that cannot be parsed or
// computed, so callers cannot tell these apart.
bool verify_password(std::string_view password, std::string_view phc_text) {
  const std::optional<PhcArgon2> phc = parse_phc(phc_text);
  if (!phc) return false;
  // Sized like the stored hash, because Argon2 mixes the output length into its result and both
  // sides must be equally long to compare.
  std::vector<std::uint8_t> computed(phc->hash.size());
  const int rc = argon2_hash(phc->t, phc->m, phc->p, password.data(), password.size(), phc->salt.data(),
                             phc->salt.size(), computed.data(), computed.size(), nullptr, 0, phc->type, phc->version);
  if (rc != ARGON2_OK) return false;
  // CRYPTO_memcmp takes the same time wherever the first difference lies, unlike memcmp.
  const bool equal = CRYPTO_memcmp(computed.data(), phc->hash.data(), computed.size()) == 0;
  OPENSSL_cleanse(computed.data(), computed.size());
  return equal;
}

}  // namespace corvilex::accounts
