#include "setup.hpp"

#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "corvilex/accounts/auth.hpp"
#include "corvilex/accounts/support_code.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/backup_scheduler.hpp"
#include "corvilex/build_settings.hpp"
#include "corvilex/connection.hpp"
#include "corvilex/keystore.hpp"
#include "corvilex/log.hpp"
#include "corvilex/migrate.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/settings.hpp"
#include "corvilex/text.hpp"
#include "corvilex/time.hpp"
#include "shell/data_folder.hpp"

namespace corvilex::host {

namespace {

constexpr char kLibTarget[] = "corvilex_lib";
constexpr char kPlatformTarget[] = "corvilex_core::platform";

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// No database file, or an empty one (SQLite would take it as a new database).
bool database_missing(const std::filesystem::path& db_path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(db_path, ec);
  return ec || size == 0;
}

// What in the data folder shows that the program ran here before: the key
// file (made together with the database), backup archives, and lines of an
// earlier start in the log.
std::vector<std::string> earlier_use_signs(const std::filesystem::path& data_dir, bool key_existed) {
  std::vector<std::string> signs;
  if (key_existed) signs.emplace_back("키 파일 있음");
  auto backups = backup::list_backups(data_dir);
  if (backups && !backups->empty()) signs.push_back("백업 " + std::to_string(backups->size()) + "개");
  std::ifstream log_file(log_file_in(data_dir));
  for (std::string line; std::getline(log_file, line);) {
    if (line.find("DB 열림: ") != std::string::npos) {
      signs.emplace_back("로그에 이전 실행 기록");
      break;
    }
  }
  return signs;
}

// Everything up to the Platform; the start-up error text on failure.
Result<Platform> build_platform(const std::filesystem::path& data_dir, const SetupConfig& config) {
  if (auto r = prepare_data_dir(data_dir); !r) return std::unexpected(r.error());

  const bool key_existed = path_exists(data_dir / keystore::kKeyFileName);
  auto key = keystore::load_or_create_db_key(data_dir);
  if (!key) return std::unexpected(key.error());

  const std::filesystem::path db_path = data_dir / db::kDbFileName;

  // A restore that stopped half-way is resolved before the database is opened.
  if (auto recovered = backup::recover_interrupted_restore(db_path, *key); !recovered) {
    return std::unexpected(recovered.error());
  }

  // A database that is gone while the folder shows earlier use is made anew
  // (the program must start), but loudly: the administrator is told on the
  // first-run screen that backups can be restored.
  const std::vector<std::string> signs = database_missing(db_path) ? earlier_use_signs(data_dir, key_existed)
                                                                   : std::vector<std::string>{};
  if (!signs.empty()) {
    std::string list;
    for (const auto& s : signs) list += (list.empty() ? "" : ", ") + s;
    log::error(kPlatformTarget, "이전에 쓰던 데이터베이스가 없어 새로 만듭니다 (" + list + "): " + db_path.string());
  }

  auto conn = db::open_database(db_path, *key);
  if (!conn) return std::unexpected(conn.error());
  auto odd_rows = db::check_database_intact(*conn);
  if (!odd_rows) return std::unexpected(odd_rows.error());
  // A value that breaks a rule of its table (written by another tool) is read
  // tolerantly: it must not keep the school from its data.
  for (const auto& odd : *odd_rows) {
    log::warn(kPlatformTarget, "표의 규칙에 맞지 않는 값이 있어 너그럽게 읽습니다: 표 " + odd.table + ", 행 " +
                                   (odd.row_id ? "id " + std::to_string(*odd.row_id) : std::string("(번호 알 수 없음)")));
  }
  auto version = db::run_migrations(*conn);
  if (!version) return std::unexpected(version.error());  // the connection closes with `conn`
  log::info(kPlatformTarget, "DB 열림: " + db_path.string() + " (SQLCipher " +
                                 db::or_question_mark(db::cipher_version(*conn)) + ", 스키마 v" +
                                 std::to_string(*version) + ")");

  std::optional<SupportKey> support_key;
  if (!text::trim_white_space(config.support_key_text).empty()) {
    auto decoded = accounts::decode_support_key(text::trim_white_space(config.support_key_text));
    if (!decoded) return std::unexpected(decoded.error());
    support_key = decoded->bytes();
  }

  Platform platform;
  platform.data_dir = data_dir;
  platform.db_path = db_path;
  platform.app_version = config.app_version;
  platform.conn = std::move(*conn);
  platform.db_key = std::move(*key);
  platform.support_key = support_key;

  // On failure the Platform goes away here: connection closed, key wiped.
  if (auto r = accounts::seed_default_admin(platform, config.initial_admin_password); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = accounts::ensure_install_id(platform); !r) return std::unexpected(r.error());
  if (!signs.empty()) {
    if (auto r = set_setting(platform.conn, setting_keys::kEarlierDataMissingAt, time::now_text()); !r) {
      return std::unexpected(r.error());
    }
  }
  // Old audit rows are pruned on a best-effort basis: a failure keeps them.
  (void)purge_audit(platform.conn);
  return platform;
}

}  // namespace

SetupConfig build_setup_config() {
  return SetupConfig{build::kSupportKeyText, build::kInitialAdminPassword, build::kVersionText};
}

std::optional<std::string> setup_platform(const Result<std::filesystem::path>& data_dir, dispatch::StateSlot& slot,
                                          const SetupConfig& config) {
  if (!data_dir) {
    const std::string text = "데이터 폴더 결정 실패: " + data_dir.error().message;
    log::error(kLibTarget, text);
    slot.register_startup_error(text);
    return std::nullopt;
  }
  auto platform = build_platform(*data_dir, config);
  if (!platform) {
    const std::string text = "플랫폼 초기화 실패: " + platform.error().message;
    log::error(kLibTarget, text);
    slot.register_startup_error(text, platform.error().kind);
    return std::nullopt;
  }
  log::info(kLibTarget, "Corvilex v" + config.app_version + " — data dir " + data_dir->string());
  slot.register_app_state(std::make_shared<AppState>(std::move(*platform)));

  // The automatic-backup thread starts last, after the state is registered; a
  // failure to start it is the one error returned ("스케줄러 스레드 실패: {}").
  if (!config.start_scheduler) return std::nullopt;
  return backup::start_scheduler_thread(slot.shared_app_state());
}

}  // namespace corvilex::host
