// banconfig_list, banconfig_save and banconfig_delete: the case configurations
// A and B of a school year and grade.
#include "corvilex/banconfig.hpp"
#include "dispatch/records.hpp"
#include "dispatch/table.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// {id, schoolYear, grade, caseCode, configJson, executedAt, updatedAt}, in that order.
Json ban_config_entry_json(const BanConfigEntry& e) {
  Json o = Json::object();
  o["id"] = e.id;
  o["schoolYear"] = e.school_year;
  o["grade"] = e.grade;
  o["caseCode"] = e.case_code;
  o["configJson"] = e.config_json;
  o["executedAt"] = optional_json(e.executed_at);
  o["updatedAt"] = e.updated_at;
  return o;
}

}  // namespace

void register_banconfig_commands(CommandTable& table) {
  table.add("banconfig_list", Guard::SignedIn, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    return Body([year = scope->school_year, grade = scope->grade](Platform& p) -> Result<Json> {
      auto entries = list_ban_configs(p.conn, year, grade);
      if (!entries) return std::unexpected(entries.error());
      Json list = Json::array();
      for (const BanConfigEntry& e : *entries) list.push_back(ban_config_entry_json(e));
      return list;
    });
  });

  table.add("banconfig_save", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    auto case_code = call.arg_text("caseCode");
    if (!case_code) return std::unexpected(case_code.error());
    auto config_json = call.arg_text("configJson");
    if (!config_json) return std::unexpected(config_json.error());
    return Body([year = scope->school_year, grade = scope->grade, case_code = std::move(*case_code),
                 config_json = std::move(*config_json)](Platform& p) -> Result<Json> {
      auto saved = save_ban_config(p, year, grade, case_code, config_json);
      if (!saved) return std::unexpected(saved.error());
      return ban_config_entry_json(*saved);
    });
  });

  table.add("banconfig_delete", Guard::Admin, [](const Call& call) -> Arg<Body> {
    auto scope = read_scope(call);
    if (!scope) return std::unexpected(scope.error());
    auto case_code = call.arg_text("caseCode");
    if (!case_code) return std::unexpected(case_code.error());
    return Body([year = scope->school_year, grade = scope->grade, case_code = std::move(*case_code)](Platform& p) -> Result<Json> {
      if (auto deleted = delete_ban_config(p, year, grade, case_code); !deleted)
        return std::unexpected(deleted.error());
      return Json(nullptr);
    });
  });
}

}  // namespace corvilex::host::commands
