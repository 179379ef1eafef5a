// kv_list and kv_set: the user interface's own entries.
#include <array>

#include "corvilex/kv.hpp"
#include "commands/list_records.hpp"
#include "dispatch/bodies.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// The order matters for the array form, where the key comes first and the value second. The names
// must match those passed to r.field below.
constexpr std::array<std::string_view, 2> kEntryFields{"key", "value"};

// {key, value} or [key, value].
Read<KvEntry> read_kv_entry(const Json& value) {
  RecordReader r(value, kEntryFields, "struct KvEntry");
  KvEntry e;
  r.field("key", e.key);
  r.field("value", e.value);
  return r.result(std::move(e));
}

// Applies the single-entry reader to each element of the list.
Read<std::vector<KvEntry>> read_kv_entries(const Json& value) { return read_list(value, &read_kv_entry); }

}  // namespace

void register_kv_commands(CommandTable& table) {
  table.add_text("kv_list", Guard::SignedIn, args(text_arg("prefix")).text_body([](Platform& p, const std::string& prefix) {
    return answer_list_text(list_ui_entries(p.conn, prefix), &write_kv_entry);
  }));
  // Reading needs only a sign-in, but writing needs AdminWrite. All entries go to the library in
  // one call.
  table.add("kv_set", Guard::AdminWrite,
            args(record_arg("entries", &read_kv_entries)).body([](Platform& p, const std::vector<KvEntry>& entries) {
              return answer_done(set_ui_entries(p, entries));
            }));
}

}  // namespace corvilex::host::commands
