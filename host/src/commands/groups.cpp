// The groups_* commands: non-overlap groups of one school year and grade.
// Every user may manage groups (the group page and the automatic groups kept
// by the student editor), so writes need require_write and deletion
// require_delete.
#include "commands/students_records.hpp"
#include "corvilex/roster_groups.hpp"
#include "dispatch/bodies.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

void register_groups_commands(CommandTable& table) {
  table.add_text("groups_list", Guard::SignedIn, list_text_in_scope(&list_groups, &write_group));

  table.add("groups_create", Guard::Write,
            args(&scope_arg, record_arg("group", &read_group_upsert))
                .body([](Platform& p, const Scope& scope, const BanGroupUpsert& group) {
                  return answer_stored(create_group(p, scope.school_year, scope.grade, group), &group_json);
                }));

  table.add("groups_update", Guard::Write,
            args(int_arg("id"), record_arg("group", &read_group_upsert))
                .body([](Platform& p, std::int32_t id, const BanGroupUpsert& group) {
                  return answer_stored(update_group(p, id, group), &group_json);
                }));

  table.add("groups_delete", Guard::Delete,
            by_id([](Platform& p, std::int32_t id) { return answer_done(delete_group(p, id)); }));
}

}  // namespace corvilex::host::commands
