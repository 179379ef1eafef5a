/*
 * Reads single columns of an SQLite result row strictly: the stored type is checked first, and a
 * value of another type becomes a Db error instead of a converted value. The check has to come
 * before the read, because SQLite's column accessors may convert the value and leave its reported
 * type undefined. When a converter fails, the row mapping passes its error to unreadable_row,
 * which logs the detail and builds the message for the user.
 */
#include "columns.hpp"

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <string>

#include "corvilex/log.hpp"

namespace corvilex::roster_columns {

namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

int type_of(const db::Stmt& row, int column) { return sqlite3_column_type(row.handle(), column); }

std::unexpected<PlatformError> wrong_type(const db::Stmt& row, int column) {
  const char* name = sqlite3_column_name(row.handle(), column);
  return std::unexpected(error_from_db("Invalid column type " + std::string(type_name(type_of(row, column))) +
                                       " at index: " + std::to_string(column) + ", name: " + (name ? name : "?")));
}

}  // namespace

Result<std::int32_t> i32(const db::Stmt& row, int column) {
  if (type_of(row, column) == SQLITE_NULL) return 0;
  if (type_of(row, column) != SQLITE_INTEGER) return wrong_type(row, column);
  // Read at 64 bits and then checked, so 2147483648 is reported as out of range instead of
  // wrapping to -2147483648.
  const std::int64_t v = row.int64(column);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::unexpected(
        error_from_db("Integer " + std::to_string(v) + " out of range at index " + std::to_string(column)));
  return static_cast<std::int32_t>(v);
}

Result<std::optional<std::int32_t>> opt_i32(const db::Stmt& row, int column) {
  // NULL is handled before i32 is called, since i32 would turn it into 0 and the absent value
  // would be lost.
  if (type_of(row, column) == SQLITE_NULL) return std::optional<std::int32_t>();
  auto v = i32(row, column);
  if (!v) return std::unexpected(v.error());
  return std::optional<std::int32_t>(*v);
}

Result<bool> flag(const db::Stmt& row, int column) {
  if (type_of(row, column) == SQLITE_NULL) return false;
  if (type_of(row, column) != SQLITE_INTEGER) return wrong_type(row, column);
  // Values such as 2 or -1 count as true too.
  return row.int64(column) != 0;
}

Result<std::string> text(const db::Stmt& row, int column) {
  if (type_of(row, column) == SQLITE_NULL) return std::string();
  if (type_of(row, column) != SQLITE_TEXT) return wrong_type(row, column);
  return row.text(column);
}

Result<std::optional<std::string>> opt_text(const db::Stmt& row, int column) {
  const int type = type_of(row, column);
  if (type == SQLITE_NULL) return std::optional<std::string>();
  if (type != SQLITE_TEXT) return wrong_type(row, column);
  return std::optional<std::string>(row.text(column));
}

Result<std::optional<double>> opt_finite_real(const db::Stmt& row, int column) {
  const int type = type_of(row, column);
  if (type == SQLITE_NULL) return std::optional<double>();
  // SQLite can hold a whole number as an INTEGER, so 3 is accepted and reads as 3.0.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return wrong_type(row, column);
  const double v = row.real(column);
  if (!std::isfinite(v)) return std::optional<double>();
  return std::optional<double>(v);
}

std::optional<std::string> raw_text(const db::Stmt& row, int column) {
  // Reports no error: NULL and other types give nothing, and the caller decides what a missing
  // list means.
  if (type_of(row, column) != SQLITE_TEXT) return std::nullopt;
  return row.text(column);
}

PlatformError unreadable_row(const db::Stmt& row, std::string_view table, int column, const PlatformError& detail) {
  // Queries must select the id as column 0 for this to name the row. It is read at 64 bits, so an
  // id too large for i32 can still be shown.
  const std::string id = type_of(row, 0) == SQLITE_INTEGER ? std::to_string(row.int64(0)) : std::string("?");
  const char* name = sqlite3_column_name(row.handle(), column);
  const std::string where = "표 " + std::string(table) + ", 행 id " + id + ", 열 " + (name ? name : "?");
  log::warn("corvilex_core::roster", "저장된 값을 읽지 못했습니다 (" + where + "): " + detail.message);
  return PlatformError{"저장된 값을 읽을 수 없습니다 (" + where +
                           ") — 다른 프로그램이 알맞지 않은 값을 써 넣은 것 같습니다. 위 문구를 그대로 고객센터에 "
                           "알려 주세요",
                       ErrorKind::Db};
}

}  // namespace corvilex::roster_columns
