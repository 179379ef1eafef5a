// audit_list: the administrator's view of the audit log.
#include "corvilex/audit.hpp"
#include "dispatch/records.hpp"
#include "dispatch/table.hpp"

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
  table.add("audit_list", Guard::Admin, [](const Call& call) -> Arg<Body> {
    auto limit = call.arg_i32("limit");
    if (!limit) return std::unexpected(limit.error());
    return Body([limit = *limit](Platform& p) -> Result<Json> {
      auto rows = list_audit(p.conn, limit);
      if (!rows) return std::unexpected(rows.error());
      Json list = Json::array();
      for (const AuditEntry& e : *rows) list.push_back(audit_entry_json(e));
      return list;
    });
  });
}

}  // namespace corvilex::host::commands
