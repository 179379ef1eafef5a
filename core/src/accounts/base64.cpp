/*
 * Converts between bytes and base64 text in the standard or the URL-safe alphabet, with padding
 * either required or absent. Decoding is strict: for a given alphabet and padding mode, each byte
 * sequence has one accepted spelling, the one the encoder writes, and any other text gives
 * nullopt.
 */
#include "corvilex/accounts/text.hpp"

#include <array>

namespace corvilex::accounts {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The table has an entry for each byte value, with -1 for those outside the alphabet. The cast to
// an unsigned byte keeps the index from going negative where char is signed.
std::array<std::int8_t, 256> reverse_table(const char* alphabet) {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                       Base64Padding padding) {
  static const auto kStandardRev = reverse_table(kStandard);
  static const auto kUrlRev = reverse_table(kUrlSafe);
  const auto& rev = alphabet == Base64Alphabet::Standard ? kStandardRev : kUrlRev;

  // Without required padding the text is decoded whole, and a '=' in it fails as a character
  // outside the alphabet.
  std::string_view body = text;
  if (padding == Base64Padding::Required) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pads = 0;
    while (pads < 2 && pads < body.size() && body[body.size() - 1 - pads] == '=') ++pads;
    body = text.substr(0, text.size() - pads);
    // Canonical padding: exactly the characters needed to fill the last group.
    if (pads != (4 - body.size() % 4) % 4) return std::nullopt;
  }
  // A single character after the full groups carries 6 bits, too few for a byte.
  if (body.size() % 4 == 1) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(body.size() * 3 / 4);
  // acc is not cleared between bytes: old bits drop off the top, and at most the low 12 are ever
  // read. "TWE=" yields 0x4D and 0x61 with two zero bits left, while "TWF=" leaves 01 and is
  // refused below.
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : body) {
    const std::int8_t v = rev[static_cast<std::uint8_t>(ch)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // Bits left over from the last character must be zero in canonical form.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string base64_encode(const std::uint8_t* data, std::size_t size, Base64Alphabet alphabet,
                          Base64Padding padding) {
  const char* a = alphabet == Base64Alphabet::Standard ? kStandard : kUrlSafe;
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    out += a[v & 63];
  }
  const std::size_t rest = size - i;
  // One byte left over needs two characters: 0x4D becomes "TQ", followed by "==" when padding is
  // required.
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    if (padding == Base64Padding::Required) out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    if (padding == Base64Padding::Required) out += '=';
  }
  return out;
}

}  // namespace corvilex::accounts
