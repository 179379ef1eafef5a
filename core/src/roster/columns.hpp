// Readers of one result column for the roster's row mappings: a value that
// does not have the column's type fails with Db instead of being coerced
// (SQLite would read the text "abc" in an INTEGER column as 0). A NULL in a
// NOT NULL column (written by another tool) reads as the column's default:
// 0, false or the empty text, so one odd row does not hide a whole roster.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"

namespace corvilex::roster_columns {

// An INTEGER within 32 bits; NULL reads as 0.
Result<std::int32_t> i32(const db::Stmt& row, int column);
// NULL, or an INTEGER within 32 bits.
Result<std::optional<std::int32_t>> opt_i32(const db::Stmt& row, int column);
// An INTEGER flag: true when not 0; NULL reads as false.
Result<bool> flag(const db::Stmt& row, int column);
// TEXT; NULL reads as the empty text.
Result<std::string> text(const db::Stmt& row, int column);
// NULL or TEXT.
Result<std::optional<std::string>> opt_text(const db::Stmt& row, int column);
// NULL, REAL or INTEGER; a value that is not a finite number reads as absent.
Result<std::optional<double>> opt_finite_real(const db::Stmt& row, int column);
// The raw TEXT of an id-list column, or nothing when it holds anything else.
std::optional<std::string> raw_text(const db::Stmt& row, int column);

// The failure of a row whose `column` did not convert, for the page: a Korean
// text naming the table, the row's id (column 0) and the column. `detail`, the
// converter's own English text, goes to the log.
PlatformError unreadable_row(const db::Stmt& row, std::string_view table, int column, const PlatformError& detail);

}  // namespace corvilex::roster_columns
