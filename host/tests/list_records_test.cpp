// Every list command's records written straight as JSON text carry the same
// bytes as the JSON tree's dump of the same records: empty fields, and texts
// with quotes, backslashes, control characters, Korean, emoji and ill-formed
// UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/list_records.hpp"
#include "commands/students_records.hpp"
#include "dispatch/bodies.hpp"

namespace corvilex::test {
namespace {

using host::dispatch::Json;
using host::dispatch::JsonText;

// Texts that an escape, a replacement or a multi-byte character could spoil.
const std::vector<std::string> kOdd = {
    "",
    "따옴표\"와 역슬래시\\ 그리고 /",
    "\x01\x1f\x7f\r\n\t\b\f 제어 문자",
    "이모지 😀 \u2028\u2029 끝",
    "잘린 \xea\xb0 과 \xc0\xaf 와 ok\x80ok",
};

template <class T, class J, class W>
void expect_same_bytes(const char* what, const std::vector<T>& records, J to_json, W write) {
  Json tree = Json::array();
  for (const T& r : records) tree.push_back(to_json(r));
  auto text = host::dispatch::answer_list_text(Result<std::vector<T>>(records), write);
  ASSERT_TRUE(text) << what;
  EXPECT_EQ(text->text, tree.dump(-1, ' ', false, Json::error_handler_t::replace)) << what;
  auto none = host::dispatch::answer_list_text(Result<std::vector<T>>(std::vector<T>{}), write);
  EXPECT_EQ(none->text, "[]") << what;
}

TEST(ListRecords, WrittenStraightMatchTheTreeByteForByte) {
  std::vector<RunSummary> runs;
  std::vector<User> users;
  std::vector<backup::BackupInfo> backups;
  std::vector<BanConfigEntry> configs;
  std::vector<AuditEntry> audit;
  std::vector<KvEntry> kv;
  std::vector<BanGroup> groups;
  for (std::size_t i = 0; i < kOdd.size(); ++i) {
    const std::string& t = kOdd[i];
    const bool set = i % 2 == 1;  // every other record has its optional fields set
    const auto opt = [&](const std::string& v) { return set ? std::optional<std::string>(v) : std::nullopt; };
    const auto n = static_cast<std::int32_t>(i);
    runs.push_back(RunSummary{n, 2027, 3, opt("A"), opt(t), opt(t), set ? RunStatus::Confirmed : RunStatus::Draft,
                              400 - n, 13, opt(t), opt(t), t, opt(t), opt(t)});
    users.push_back(User{n, t, "hash", opt(t), set ? Role::Admin : Role::User, set, !set, opt(t), -n, opt(t)});
    backups.push_back(backup::BackupInfo{t, "/data/" + t, 2147483647 - n, t, set});
    configs.push_back(BanConfigEntry{n, 2027, 1, t, "{\"a\":\"" + t + "\"}", opt(t), t});
    audit.push_back(AuditEntry{n, t, opt(t), t, t, opt(t), opt(t)});
    kv.push_back(KvEntry{"ui." + t, t});
    groups.push_back(BanGroup{n, 2027, 2, t, opt(t), set ? IdList{1, -2147483647 - 1, 2147483647} : IdList{}, t});
  }
  using namespace host::commands;
  expect_same_bytes("runs", runs, &run_summary_json, &write_run_summary);
  expect_same_bytes("users", users, &user_json, &write_user);
  expect_same_bytes("backups", backups, &backup_info_json, &write_backup_info);
  expect_same_bytes("configurations", configs, &ban_config_entry_json, &write_ban_config_entry);
  expect_same_bytes("audit", audit, &audit_entry_json, &write_audit_entry);
  expect_same_bytes("kv", kv, &kv_entry_json, &write_kv_entry);
  expect_same_bytes("groups", groups, &group_json, &write_group);
}

}  // namespace
}  // namespace corvilex::test
