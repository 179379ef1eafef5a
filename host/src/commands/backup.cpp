// backup_create, backup_list, backup_kept_copies, backup_set_password,
// backup_restore and open_folder.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "corvilex/audit.hpp"
#include "corvilex/backup.hpp"
#include "commands/list_records.hpp"
#include "dispatch/bodies.hpp"
#include "shell/folder_opener.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

std::string local_time(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The database copies a restore kept beside the database
// ("corvilex.db.pre-restore-<stamp>"), newest first, in the backup list's
// record shape. Found by listing the data folder: no name from the page is
// part of any path.
Result<Json> kept_copies(Platform& p) {
  auto files = backup::list_marked_files(p.db_path, backup::kPreRestoreMark);
  if (!files) return std::unexpected(files.error());
  Json list = Json::array();
  for (auto it = files->rbegin(); it != files->rend(); ++it) {
    struct stat st{};
    if (::stat(it->c_str(), &st) != 0) continue;  // gone meanwhile
    Json o = Json::object();
    o["fileName"] = it->filename().string();
    o["path"] = it->string();
    o["sizeBytes"] = st.st_size > 2147483647 ? std::int64_t{2147483647} : static_cast<std::int64_t>(st.st_size);
    o["createdAt"] = local_time(st.st_mtime);
    o["auto"] = false;
    list.push_back(std::move(o));
  }
  return list;
}

Result<Json> create(Platform& p) {
  auto password = backup::require_backup_password(p.conn);
  if (!password) return std::unexpected(password.error());
  auto info = backup::create_backup(p.conn, p.data_dir, *password, false, p.app_version);
  if (!info) return std::unexpected(info.error());
  insert_audit(p, "CREATE", "backup", info->file_name);
  return backup_info_json(*info);
}

// Takes no lock: it answers even while a backup runs. Only a signed-in
// session may use it, read from the flag the session keeps (a session that
// must first change its password counts as none). Failures travel as plain text.
CommandReply open_folder(const Call& call, const StateSlot& slot) {
  auto path = call.arg_text("path");
  if (!path) return reply_refusal(path.error().text);
  const AppState* state = slot.try_app_state();
  if (!state) return reply_refusal(state_not_registered_text(call.command()));
  if (!state->signed_in()) return reply_error(PlatformError{std::string(kLoginRequiredMessage), ErrorKind::Unauthorized});
  const std::filesystem::path folder(*path);
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(folder, ec);
  if (ec || !folder.is_absolute() || !std::filesystem::is_directory(status)) {
    return reply_refusal("폴더가 아닙니다: " + *path);
  }
  if (auto opened = folder_opener().open(folder); !opened) {
    return reply_refusal("폴더를 열지 못했습니다: " + opened.error());
  }
  return reply_value(nullptr);
}

}  // namespace

void register_backup_commands(CommandTable& table) {
  table.add("backup_create", Guard::Admin, Body(&create));
  table.add_text("backup_list", Guard::Admin, text_without_args([](Platform& p) {
                   return answer_list_text(backup::list_backups(p.data_dir), &write_backup_info);
                 }));
  table.add("backup_kept_copies", Guard::Admin, Body(&kept_copies));
  table.add("backup_set_password", Guard::Admin,
            args(text_arg("password")).body([](Platform& p, const std::string& password) -> Result<Json> {
              if (auto stored = backup::set_backup_password(p.conn, password); !stored)
                return std::unexpected(stored.error());
              insert_audit(p, "SET_BACKUP_PASSWORD", "backup");
              return nullptr;
            }));
  table.add("backup_restore", Guard::Admin,
            args(text_arg("path"), text_arg("password"))
                .body([](Platform& p, const std::string& path, const std::string& password) {
                  return answer_done(backup::restore_platform(p, path, password));
                }));
  table.add_raw("open_folder", &open_folder);
}

}  // namespace corvilex::host::commands
