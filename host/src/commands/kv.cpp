// kv_list and kv_set: the user interface's own entries.
#include <array>

#include "corvilex/kv.hpp"
#include "dispatch/table.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

constexpr std::array<std::string_view, 2> kEntryFields{"key", "value"};

// {key, value} or [key, value].
Read<KvEntry> read_kv_entry(const Json& value) {
  auto r = RecordReader::open(value, kEntryFields, "struct KvEntry");
  if (!r) return std::unexpected(r.error());
  auto key = r->text("key");
  if (!key) return std::unexpected(key.error());
  auto val = r->text("value");
  if (!val) return std::unexpected(val.error());
  return KvEntry{std::move(*key), std::move(*val)};
}

Read<std::vector<KvEntry>> read_kv_entries(const Json& value) { return read_list(value, &read_kv_entry); }

Json kv_entry_json(const KvEntry& e) {
  Json o = Json::object();
  o["key"] = e.key;
  o["value"] = e.value;
  return o;
}

}  // namespace

void register_kv_commands(CommandTable& table) {
  table.add("kv_list", Guard::SignedIn, [](const Call& call) -> Arg<Body> {
    auto prefix = call.arg_text("prefix");
    if (!prefix) return std::unexpected(prefix.error());
    return Body([prefix = std::move(*prefix)](Platform& p) -> Result<Json> {
      auto entries = list_ui_entries(p.conn, prefix);
      if (!entries) return std::unexpected(entries.error());
      Json list = Json::array();
      for (const KvEntry& e : *entries) list.push_back(kv_entry_json(e));
      return list;
    });
  });
  table.add("kv_set", Guard::AdminWrite, [](const Call& call) -> Arg<Body> {
    auto entries = call.arg("entries", &read_kv_entries);
    if (!entries) return std::unexpected(entries.error());
    return Body([entries = std::move(*entries)](Platform& p) -> Result<Json> {
      if (auto stored = set_ui_entries(p, entries); !stored) return std::unexpected(stored.error());
      return Json(nullptr);
    });
  });
}

}  // namespace corvilex::host::commands
