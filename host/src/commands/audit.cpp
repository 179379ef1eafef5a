// audit_list: the administrator's view of the audit log.
#include "corvilex/audit.hpp"
#include "commands/list_records.hpp"
#include "dispatch/bodies.hpp"
#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

void register_audit_commands(CommandTable& table) {
  table.add_text("audit_list", Guard::Admin, args(int_arg("limit")).text_body([](Platform& p, std::int32_t limit) {
    return answer_list_text(list_audit(p.conn, limit), &write_audit_entry);
  }));
}

}  // namespace corvilex::host::commands
