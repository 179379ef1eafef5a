/*
 * Builds PlatformError values from a kind and text, a system error code or a database message, and
 * gives error kinds their text names.
 */
#include "corvilex/error.hpp"

namespace corvilex {

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Io: return "Io";
    case ErrorKind::Db: return "Db";
    case ErrorKind::Crypto: return "Crypto";
    case ErrorKind::NotFound: return "NotFound";
    case ErrorKind::Validation: return "Validation";
    case ErrorKind::Unauthorized: return "Unauthorized";
    case ErrorKind::Forbidden: return "Forbidden";
    case ErrorKind::Internal: return "Internal";
  }
  // With no default label, a compiler can warn about an enumerator left out above; a value outside
  // the list reads as Internal.
  return "Internal";
}

PlatformError new_platform_error(ErrorKind kind, std::string_view message) {
  return PlatformError{std::string(message), kind};
}

PlatformError error_from_io(const std::error_code& ec) { return PlatformError{ec.message(), ErrorKind::Io}; }

PlatformError error_from_db(std::string_view message) { return PlatformError{std::string(message), ErrorKind::Db}; }

}  // namespace corvilex
