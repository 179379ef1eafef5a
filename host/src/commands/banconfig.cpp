// banconfig_list, banconfig_save and banconfig_delete: the case configurations
// A and B of a school year and grade.
#include "corvilex/banconfig.hpp"
#include "commands/list_records.hpp"
#include "dispatch/bodies.hpp"
#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

void register_banconfig_commands(CommandTable& table) {
  // The list is written as text by write_ban_config_entry, while saving answers through
  // ban_config_entry_json; a changed key has to be changed in both.
  table.add_text("banconfig_list", Guard::SignedIn, list_text_in_scope(&list_ban_configs, &write_ban_config_entry));

  table.add("banconfig_save", Guard::AdminWrite,
            args(&scope_arg, text_arg("caseCode"), text_arg("configJson"))
                .body([](Platform& p, const Scope& scope, const std::string& case_code, const std::string& config) {
                  // The scope is unpacked here, since the library takes the school year and grade
                  // separately. The saved entry is the answer.
                  return answer_stored(save_ban_config(p, scope.school_year, scope.grade, case_code, config),
                                &ban_config_entry_json);
                }));

  // An entry is addressed by school year, grade and case code, not by its id.
  table.add("banconfig_delete", Guard::Admin,
            args(&scope_arg, text_arg("caseCode")).body([](Platform& p, const Scope& scope, const std::string& case_code) {
              return answer_done(delete_ban_config(p, scope.school_year, scope.grade, case_code));
            }));
}

}  // namespace corvilex::host::commands
