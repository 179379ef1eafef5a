// The groups_* commands: non-overlap groups of one school year and grade.
// Every user may manage groups (the group page and the automatic groups kept
// by the student editor), so writes need require_write and deletion
// require_delete.
#include "commands/students_records.hpp"
#include "corvilex/roster_groups.hpp"
#include "dispatch/table.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

Result<Json> answer_group(Result<BanGroup> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return group_json(*outcome);
}

}  // namespace

void register_groups_commands(CommandTable& table) {
  table.add("groups_list", Guard::SignedIn, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    return Body([year = scope->school_year, grade = scope->grade](Platform& p) -> Result<Json> {
      auto groups = list_groups(p.conn, year, grade);
      if (!groups) return std::unexpected(groups.error());
      Json list = Json::array();
      for (const BanGroup& g : *groups) list.push_back(group_json(g));
      return list;
    });
  });

  table.add("groups_create", Guard::Write, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    auto group = call.arg("group", &read_group_upsert);
    if (!group) return std::unexpected(group.error());
    return Body([year = scope->school_year, grade = scope->grade, group = std::move(*group)](Platform& p) -> Result<Json> {
      return answer_group(create_group(p, year, grade, group));
    });
  });

  table.add("groups_update", Guard::Write, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    auto group = call.arg("group", &read_group_upsert);
    if (!group) return std::unexpected(group.error());
    return Body([id = *id, group = std::move(*group)](Platform& p) -> Result<Json> {
      return answer_group(update_group(p, id, group));
    });
  });

  table.add("groups_delete", Guard::Delete, [](const Call& call) -> Arg<Body> {
    auto id = call.arg_i32("id");
    if (!id) return std::unexpected(id.error());
    return Body([id = *id](Platform& p) -> Result<Json> {
      if (auto deleted = delete_group(p, id); !deleted) return std::unexpected(deleted.error());
      return Json(nullptr);
    });
  });
}

}  // namespace corvilex::host::commands
