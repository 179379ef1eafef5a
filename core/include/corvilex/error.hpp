// The one error value of every host operation: a kind and a Korean message.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace corvilex {

// Order matters: the enumerator names are the wire codes.
enum class ErrorKind : std::uint8_t { Io, Db, Crypto, NotFound, Validation, Unauthorized, Forbidden, Internal };

// The wire name of a kind ("Io", "Db", ...).
std::string_view error_kind_name(ErrorKind kind);

struct PlatformError {
  std::string message;
  ErrorKind kind = ErrorKind::Internal;

  bool operator==(const PlatformError&) const = default;
};

template <class T>
using Result = std::expected<T, PlatformError>;
using Status = std::expected<void, PlatformError>;

inline std::unexpected<PlatformError> fail(ErrorKind kind, std::string message) {
  return std::unexpected(PlatformError{std::move(message), kind});
}

PlatformError new_platform_error(ErrorKind kind, std::string_view message);
// An I/O failure of the operating system, with the system's own text.
PlatformError error_from_io(const std::error_code& ec);
// A database failure with the database layer's text.
PlatformError error_from_db(std::string_view message);

}  // namespace corvilex
