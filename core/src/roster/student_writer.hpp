// The student insert and update statements prepared once, for writers of many
// rows in one transaction (the roster upload).
#pragma once

#include <cstdint>
#include <string_view>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/roster.hpp"

namespace corvilex::roster_rows {

class StudentWriter {
 public:
  static Result<StudentWriter> prepare(db::Db& conn);

  // Inserts one student with both times `now`; the new id.
  Result<std::int32_t> insert(std::int32_t school_year, std::int32_t grade, const StudentUpsert& student,
                              std::string_view now);
  // Rewrites every written field and the update time of the row `id`; rows changed (0 or 1).
  Result<std::int32_t> update(std::int32_t id, const StudentUpsert& student, std::string_view now);
  // Sets the three id lists of the row `id`, keeping its update time.
  Status set_lists(std::int32_t id, const IdList& twins, const IdList& same, const IdList& diff);

 private:
  StudentWriter(db::Db& conn, db::Stmt insert, db::Stmt update, db::Stmt lists)
      : conn_(&conn), insert_(std::move(insert)), update_(std::move(update)), lists_(std::move(lists)) {}
  db::Db* conn_;
  db::Stmt insert_;
  db::Stmt update_;
  db::Stmt lists_;
};

}  // namespace corvilex::roster_rows
