// audit_list: the administrator's view of the audit log.
#include "corvilex/audit.hpp"
#include "dispatch/bodies.hpp"
#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

Json audit_entry_json(const AuditEntry& e) {
  Json o = Json::object();
  o["id"] = e.id;
  o["occurredAt"] = e.occurred_at;
  o["username"] = optional_json(e.username);
  o["action"] = e.action;
  o["target"] = e.target;
  o["targetId"] = optional_json(e.target_id);
  o["detail"] = optional_json(e.detail);
  return o;
}

}  // namespace

void register_audit_commands(CommandTable& table) {
  table.add("audit_list", Guard::Admin, args(int_arg("limit")).body([](Platform& p, std::int32_t limit) {
    return answer_list(list_audit(p.conn, limit), &audit_entry_json);
  }));
}

}  // namespace corvilex::host::commands
