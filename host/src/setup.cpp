#include "setup.hpp"

#include <memory>
#include <utility>

#include "corvilex/accounts/auth.hpp"
#include "corvilex/accounts/support_code.hpp"
#include "corvilex/accounts/text.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/backup.hpp"
#include "corvilex/backup_scheduler.hpp"
#include "corvilex/build_settings.hpp"
#include "corvilex/connection.hpp"
#include "corvilex/keystore.hpp"
#include "corvilex/log.hpp"
#include "corvilex/migrate.hpp"
#include "corvilex/platform.hpp"

namespace corvilex::host {

namespace {

constexpr char kLibTarget[] = "corvilex_lib";
constexpr char kPlatformTarget[] = "corvilex_core::platform";

// Everything up to the Platform; the start-up error text on failure.
Result<Platform> build_platform(const std::filesystem::path& data_dir, const SetupConfig& config) {
  if (auto r = prepare_data_dir(data_dir); !r) return std::unexpected(r.error());

  auto key = keystore::load_or_create_db_key(data_dir);
  if (!key) return std::unexpected(key.error());

  const std::filesystem::path db_path = data_dir / db::kDbFileName;

  // A restore that stopped half-way is resolved before the database is opened.
  if (auto recovered = backup::recover_interrupted_restore(db_path, *key); !recovered) {
    return std::unexpected(recovered.error());
  }

  auto conn = db::open_database(db_path, *key);
  if (!conn) return std::unexpected(conn.error());
  auto version = db::run_migrations(*conn);
  if (!version) return std::unexpected(version.error());  // the connection closes with `conn`
  log::info(kPlatformTarget, "DB 열림: " + db_path.string() + " (SQLCipher " +
                                 db::or_question_mark(db::cipher_version(*conn)) + ", 스키마 v" +
                                 std::to_string(*version) + ")");

  std::optional<SupportKey> support_key;
  if (!accounts::trim_white_space(config.support_key_text).empty()) {
    auto decoded = accounts::decode_support_key(accounts::trim_white_space(config.support_key_text));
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
    slot.register_startup_error(text);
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
