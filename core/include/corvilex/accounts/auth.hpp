// Signing in and out, the own password change, the first run of an
// installation (the default administrator, the installation id, the recovery
// information, the first password) and the support reset with a signed code.
// Callers hold the platform lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvilex/error.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/users.hpp"

namespace corvilex::accounts {

inline constexpr int kLoginMaxFailures = 5;
inline constexpr int kLoginLockSeconds = 600;

inline constexpr char kDefaultAdminUsername[] = "admin";
inline constexpr char kDefaultAdminDisplayName[] = "관리자";
inline constexpr char kInstallIdAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kInstallIdChars = 8;

inline constexpr char kBadCredentialsMessage[] = "아이디 또는 비밀번호가 올바르지 않습니다";
inline constexpr char kNoDefaultAdminMessage[] = "기본 계정이 없습니다";

// auth_login. Unknown, disabled and locked accounts are answered without
// computing a hash.
Result<SessionUser> login(Platform& platform, std::string_view username, std::string_view password);
// auth_logout / auth_lock: audit (while the session is still set), then end it.
void logout(Platform& platform);
void idle_lock(Platform& platform);
// auth_change_password. The password (and the default administrator's hint,
// when one is sent) are stored in one transaction.
Status change_password(Platform& platform, std::string_view current, std::string_view next,
                       const std::optional<std::string>& hint);

// Start-up: the default administrator when there are no accounts.
Status seed_default_admin(Platform& platform, std::string_view initial_password);
// Start-up: a new 8-character installation id unless one of 8 bytes is stored.
Status ensure_install_id(Platform& platform);
// The stored installation id, or an empty text.
Result<std::string> get_install_id(Platform& platform);
// The account "admin", or NotFound "기본 계정이 없습니다".
Result<User> get_default_admin(Platform& platform);
// The default administrator must change its password, has never signed in and
// still has the first password.
Result<bool> is_first_run(Platform& platform, std::string_view initial_password);

// What the sign-in screen reads before anyone signs in.
struct RecoveryInfo {
  bool first_run = false;
  std::optional<std::string> hint;
  std::string install_id;
  std::string today;
  bool support_code_available = false;
  bool multi_user = false;
  // During the first run of a database made because the earlier one was not
  // found: the administrator is told that backups can be restored.
  bool earlier_data_missing = false;
};
Result<RecoveryInfo> recovery_info(Platform& platform, std::string_view initial_password);

// auth_setup_password: only during the first run; signs the administrator in.
Result<SessionUser> setup_password(Platform& platform, std::string_view initial_password, std::string_view next,
                                   const std::optional<std::string>& hint);

// auth_reset_with_code: a valid, unused support code sets the default
// administrator's password, unlocks it and signs it in.
Result<SessionUser> reset_with_code(Platform& platform, std::string_view label, std::string_view code,
                                    std::string_view next, const std::optional<std::string>& hint);

}  // namespace corvilex::accounts

namespace corvilex::accounts {

inline constexpr char kPasswordChangeDueMessage[] =
    "비밀번호를 먼저 변경해야 합니다. 비밀번호를 바꾼 뒤 다시 시도하세요";

// While the signed-in user must change the password, only these commands run:
// the change itself, signing out or locking, reading the session, the recovery
// information, the system status and the settings.
bool allowed_while_password_change_due(std::string_view command);
// Forbidden kPasswordChangeDueMessage when the session must change its password
// and the command is not one of those.
Status check_password_change_due(const Session& session, std::string_view command);

}  // namespace corvilex::accounts
