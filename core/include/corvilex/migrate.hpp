// Schema and migrations: three numbered scripts, each applied in its own
// transaction together with its schema_version row.
#pragma once

#include <cstdint>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"

namespace corvilex::db {

// The schema version this program creates and understands. A database above it
// was written by a newer program.
inline constexpr std::int64_t LATEST_SCHEMA_VERSION = 3;

// Applies every pending migration in order and answers the schema version
// afterwards. A database above LATEST_SCHEMA_VERSION is left as it is and its
// own version answered. Errors: Db (the failing script is rolled back; versions
// committed before it stay).
Result<std::int64_t> run_migrations(Db& conn);

}  // namespace corvilex::db
