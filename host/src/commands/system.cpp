// system_info and db_status: what the page is running on, without a sign-in.
#include <array>
#include <cstring>
#include <fstream>

#include "corvilex/connection.hpp"
#include "dispatch/bodies.hpp"
#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// The runtime name the desktop host reports (the preview in a browser says "browser").
constexpr char kRuntimeName[] = "webkitgtk";

struct DbStatus {
  std::string path;
  std::int64_t schema_version = 0;
  bool open = true;
  bool encrypted = false;
};

// Every plain SQLite file begins with these 16 bytes; an encrypted one with random bytes.
constexpr char kPlainHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// A file that cannot be read, or is shorter than the header, counts as not encrypted.
bool file_looks_encrypted(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 16> head{};
  if (!in || !in.read(head.data(), head.size())) return false;
  return std::memcmp(head.data(), kPlainHeader, head.size()) != 0;
}

Result<DbStatus> probe_db_file(Platform& p) {
  DbStatus s;
  s.encrypted = file_looks_encrypted(p.db_path);
  auto version = db::current_schema_version(p.conn);
  if (!version) return std::unexpected(version.error());
  s.schema_version = *version;
  s.path = p.db_path.string();
  s.open = true;
  return s;
}

Json db_status_json(const DbStatus& s) {
  Json o = Json::object();
  o["open"] = s.open;
  o["encrypted"] = s.encrypted;
  o["schemaVersion"] = s.schema_version;
  o["path"] = s.path;
  return o;
}

Result<Json> build_system_info(Platform& p) {
  Json o = Json::object();
  o["appVersion"] = p.app_version;
  o["runtime"] = kRuntimeName;
  o["dataDir"] = p.data_dir.string();
  auto db = probe_db_file(p);
  if (!db) return std::unexpected(db.error());
  o["db"] = db_status_json(*db);
  o["user"] = session_json(p.session);
  return o;
}

CommandReply system_info(const Call&, const StateSlot& slot) {
  AppState* state = slot.try_app_state();
  if (!state) {
    // The answer's code stays Internal; "causeCode" carries the failing step's
    // kind, so that the page picks its advice without reading the text.
    const auto& startup_error = slot.try_startup_error();
    Json error = platform_error_to_json(PlatformError{startup_error.value_or("플랫폼 초기화 실패"), ErrorKind::Internal});
    if (const auto cause = slot.startup_error_cause()) error["causeCode"] = std::string(error_kind_name(*cause));
    return CommandReply{false, error.dump(-1, ' ', false, Json::error_handler_t::replace)};
  }
  auto platform = state->lock_platform();
  if (!platform) return reply_error(std::move(platform.error()));
  return reply(build_system_info(**platform));
}

}  // namespace

void register_system_commands(CommandTable& table) {
  table.add_raw("system_info", &system_info);
  table.add("db_status", Guard::None, Body([](Platform& p) { return answer(probe_db_file(p), &db_status_json); }));
}

}  // namespace corvilex::host::commands
