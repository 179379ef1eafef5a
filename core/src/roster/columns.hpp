// Strict readers of one result column for the roster's row mappings: a value
// that does not have the column's type fails with Db instead of being coerced
// (SQLite would read the text "abc" in an INTEGER column as 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"

namespace corvilex::roster_columns {

// An INTEGER within 32 bits.
Result<std::int32_t> i32(const db::Stmt& row, int column);
// NULL, or an INTEGER within 32 bits.
Result<std::optional<std::int32_t>> opt_i32(const db::Stmt& row, int column);
// An INTEGER flag: true when not 0.
Result<bool> flag(const db::Stmt& row, int column);
// TEXT.
Result<std::string> text(const db::Stmt& row, int column);
// NULL or TEXT.
Result<std::optional<std::string>> opt_text(const db::Stmt& row, int column);
// NULL, REAL or INTEGER; a value that is not a finite number reads as absent.
Result<std::optional<double>> opt_finite_real(const db::Stmt& row, int column);
// The raw TEXT of an id-list column, or nothing when it holds anything else.
std::optional<std::string> raw_text(const db::Stmt& row, int column);

}  // namespace corvilex::roster_columns
