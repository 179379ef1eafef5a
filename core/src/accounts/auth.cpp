/*
 * Signs users in and out, locks accounts after repeated wrong passwords, changes passwords, and
 * lets the default administrator set one without a session, either at first run or with a signed
 * support code. Everything works on one Platform, which carries the database connection, the
 * current session and the support key. The functions that set a new password finish their checks
 * and hashing first, then write in one transaction, and touch the session and the audit log only
 * after the commit. Sign-in and password change share one failure count and one lock through
 * lock_refusal and count_failure.
 */
#include "corvilex/accounts/auth.hpp"

#include <openssl/rand.h>

#include <vector>

#include "corvilex/accounts/clock.hpp"
#include "corvilex/accounts/password.hpp"
#include "corvilex/accounts/support_code.hpp"
#include "corvilex/accounts/text.hpp"
#include "corvilex/accounts/user_admin.hpp"
#include "corvilex/audit.hpp"
#include "corvilex/log.hpp"
#include "corvilex/settings.hpp"
#include "corvilex/time.hpp"

namespace corvilex::accounts {

namespace {

constexpr char kPlatformTarget[] = "corvilex_core::platform";
// An unknown user name is kept in the audit log only up to the length a user
// name may have; a longer text (a password typed into the wrong field, or
// junk) is cut and marked, so nothing unbounded is stored without a session.
constexpr std::size_t kStoredUnknownNameChars = 32;
constexpr char kCutMark[] = "…";

// The limit counts characters, and the mark comes on top of it: a text of 32 characters is kept
// whole, while one of 40 becomes its first 32 plus the mark.
std::string stored_unknown_name(std::string_view sent) {
  if (char_count(sent) <= kStoredUnknownNameChars) return std::string(sent);
  return first_chars(sent, kStoredUnknownNameChars) + kCutMark;
}

// Ends the session after writing its audit row, so the row carries the user.
void end_session(Platform& platform, const char* action) {
  // Without a session nothing is written, so a repeated logout or idle lock adds no second row.
  if (!platform.session) return;
  insert_audit(platform, action, "user", std::to_string(platform.session->user_id));
  platform.session.reset();
}

// Gives at least one line, and a trailing newline gives a last empty one: an empty text becomes
// one empty line, and "a\nb\n" becomes "a", "b" and "". Callers that want no empty lines must drop
// them, as reset_with_code does.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t at = text.find('\n', start);
    if (at == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  return lines;
}

// Runs `writes` inside one transaction; nothing of it stays when it fails.
template <class F>
Status in_transaction(db::Db& conn, F&& writes) {
  db::Transaction tx(conn);
  if (!tx.begun()) return std::unexpected(tx.begun().error());
  // A failed write returns before commit is reached, which leaves the undoing to the Transaction
  // object as it goes out of scope.
  if (auto r = std::forward<F>(writes)(); !r) return r;
  return tx.commit();
}

// The refusal of an account whose lock has not run out yet, if it is locked.
std::optional<PlatformError> lock_refusal(const User& user, time::LocalDateTime now) {
  if (!user.locked_until) return std::nullopt;
  auto until = time::parse_timestamp(*user.locked_until);
  // A lock whose end equals the current time already counts as run out.
  if (!until || *until <= now) return std::nullopt;
  const auto seconds = (*until - now).count();
  // Minutes are rounded down but never below 1: 299 seconds left are shown as 4 minutes, and 30
  // seconds as 1 instead of 0.
  const long long minutes = std::max<long long>(1, seconds / 60);
  return PlatformError{"로그인 " + std::to_string(kLoginMaxFailures) + "회 실패로 잠겼습니다. " +
                           std::to_string(minutes) + "분 후 다시 시도하세요",
                       ErrorKind::Forbidden};
}

// Counts one wrong password of an account and writes its audit row. When this
// failure reaches the limit, the account is locked and the lock's refusal is
// returned; otherwise nothing (the caller answers its own refusal).
Result<std::optional<PlatformError>> count_failure(Platform& platform, const User& user, time::LocalDateTime now,
                                                   const char* action) {
  // The new count has to come from the database, because user was read before this failure and
  // still holds the older state.
  auto failures = increment_failed_count(platform.conn, user.id);
  if (!failures) return std::unexpected(failures.error());
  const std::int32_t n = failures->value_or(0);
  // With a limit of 5, for example, failures 1 to 4 end here and the fifth goes on to set the
  // lock.
  if (n < kLoginMaxFailures) {
    insert_audit(platform, action, "user", std::to_string(user.id));
    return std::optional<PlatformError>();
  }
  const std::string until = time::format_timestamp(now + std::chrono::seconds(kLoginLockSeconds));
  if (auto r = set_locked_until(platform.conn, user.id, until); !r) return std::unexpected(r.error());
  insert_audit(platform, action, "user", std::to_string(user.id), "locked until " + until);
  return std::optional<PlatformError>(PlatformError{"로그인 " + std::to_string(kLoginMaxFailures) + "회 실패로 " +
                                                        std::to_string(kLoginLockSeconds / 60) + "분간 잠겼습니다",
                                                    ErrorKind::Forbidden});
}

}  // namespace

// Refusals come in a fixed order: unknown name, disabled account, running lock, wrong password.
// The lock is tested before the password, so even the right password is refused until the lock
// runs out, and attempts made meanwhile are not counted.
Result<SessionUser> login(Platform& platform, std::string_view username, std::string_view password) {
  const std::string_view name = trim_white_space(username);
  auto found = find_user_by_username(platform.conn, name);
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    // The audit row gets the text as it was sent, cut if long, while the lookup above used the
    // trimmed name.
    insert_audit(platform, "LOGIN_FAIL", "user", stored_unknown_name(username), std::string("unknown user"));
    // This is the same kind and message that a wrong password gets below the limit, so the two
    // cases read alike to the caller.
    return fail(ErrorKind::Unauthorized, kBadCredentialsMessage);
  }
  // A reference into found, which therefore has to stay alive and unmoved until the function ends.
  const User& user = **found;
  if (!user.enabled) return fail(ErrorKind::Forbidden, "비활성화된 계정입니다");

  const time::LocalDateTime now = clock_now();
  if (auto locked = lock_refusal(user, now)) return std::unexpected(std::move(*locked));

  if (verify_password(password, user.password_hash)) {
    // The sign-in is stored before the session is set, so when this write fails the caller gets
    // the error and no new session starts.
    if (auto r = record_login(platform.conn, user.id, time::format_timestamp(now)); !r) {
      return std::unexpected(r.error());
    }
    // Set before the audit call, so that the LOGIN row is written while the session already names
    // the user.
    platform.session = session_from_user(user);
    insert_audit(platform, "LOGIN", "user", std::to_string(user.id));
    return *platform.session;
  }

  auto failures = count_failure(platform, user, now, "LOGIN_FAIL");
  if (!failures) return std::unexpected(failures.error());
  // An empty value means the limit is not reached yet. Otherwise this very attempt set the lock,
  // and the lock's refusal is returned instead.
  if (!*failures) return fail(ErrorKind::Unauthorized, kBadCredentialsMessage);
  return std::unexpected(std::move(**failures));
}

// Differs from idle_lock only in the audit action; both drop the session completely, so a new
// login has to follow.
void logout(Platform& platform) { end_session(platform, "LOGOUT"); }

void idle_lock(Platform& platform) { end_session(platform, "IDLE_LOCK"); }

// Reads the account from the database instead of relying on the session, so a lock set since
// sign-in takes effect here. An absent hint leaves the stored one alone. A blank hint passes the
// check as no hint and, for the default administrator, goes to store_password_hint in that form.
Status change_password(Platform& platform, std::string_view current, std::string_view next,
                       const std::optional<std::string>& hint) {
  if (!platform.session) return fail(ErrorKind::Unauthorized, std::string(kLoginRequiredMessage));
  auto account = get_user(platform.conn, platform.session->user_id);
  if (!account) return std::unexpected(account.error());
  if (!*account) return fail(ErrorKind::NotFound, kUserNotFoundMessage);
  const User& user = **account;
  // The current password can be guessed no faster than at sign-in: a locked
  // account (also one locked from the sign-in screen meanwhile) ends the
  // session, and wrong passwords count towards the same lock.
  const time::LocalDateTime now = clock_now();
  if (auto locked = lock_refusal(user, now)) {
    platform.session.reset();
    return std::unexpected(std::move(*locked));
  }
  if (!verify_password(current, user.password_hash)) {
    auto failures = count_failure(platform, user, now, "CHANGE_PASSWORD_FAIL");
    if (!failures) return std::unexpected(failures.error());
    if (!*failures) return fail(ErrorKind::Validation, "현재 비밀번호가 올바르지 않습니다");
    // Only the failure that sets the lock ends the session; earlier wrong passwords leave it open
    // for another try.
    platform.session.reset();
    return std::unexpected(std::move(**failures));
  }
  // The new password is judged only after the current one is proven, and a refusal from here on
  // does not count towards the lock.
  if (auto ok = check_password_policy(next); !ok) return ok;
  if (next == current) return fail(ErrorKind::Validation, "새 비밀번호가 현재와 같습니다");
  std::optional<std::string> kept_hint;
  if (hint) {
    auto checked = check_password_hint(hint, next);
    if (!checked) return std::unexpected(checked.error());
    kept_hint = std::move(*checked);
  }
  // Argon2 is slow on purpose, so the hash is made before the transaction opens and not while it
  // is held.
  auto hash = hash_password(next);
  if (!hash) return std::unexpected(hash.error());
  // Only the default administrator's hint is kept; other accounts' hints are checked and dropped.
  const bool store_hint = hint.has_value() && platform.session->username == kDefaultAdminUsername;
  auto stored = in_transaction(platform.conn, [&]() -> Status {
    if (auto r = update_password(platform.conn, user.id, *hash, false); !r) return r;
    if (store_hint) return store_password_hint(platform.conn, kept_hint);
    return {};
  });
  if (!stored) return stored;
  // Cleared only after the commit, because check_password_change_due reads this flag: clearing it
  // ahead of a failed write would open the other commands while the old password still stands.
  platform.session->must_change_pw = false;
  insert_audit(platform, "CHANGE_PASSWORD", "user", std::to_string(user.id));
  return {};
}

// Does nothing as soon as one user exists, whoever that is, so calling it again adds no second
// administrator. is_first_run can recognise the new account only if it is later given the same
// initial password.
Status seed_default_admin(Platform& platform, std::string_view initial_password) {
  auto users = count_users(platform.conn);
  if (!users) return std::unexpected(users.error());
  if (*users > 0) return {};
  auto hash = hash_password(initial_password);
  if (!hash) return std::unexpected(hash.error());
  auto id = insert_user(platform.conn, kDefaultAdminUsername, *hash, std::string(kDefaultAdminDisplayName), Role::Admin);
  if (!id) return std::unexpected(id.error());
  log::warn(kPlatformTarget, std::string("첫 실행 — 기본 관리자 계정 생성: ") + kDefaultAdminUsername +
                                 " (첫 로그인 후 반드시 변경)");
  insert_audit(platform, "SEED_ADMIN", "user");
  return {};
}

// Keeps a stored ID of the right length and replaces one that is missing or has another length.
// The ID is part of the signed text of a reset code, so codes issued for a replaced ID stop
// matching.
Status ensure_install_id(Platform& platform) {
  auto stored = get_setting(platform.conn, setting_keys::kInstallId);
  if (!stored) return std::unexpected(stored.error());
  if (*stored && (*stored)->size() == kInstallIdChars) return {};
  unsigned char random[kInstallIdChars];
  if (RAND_bytes(random, sizeof random) != 1) return fail(ErrorKind::Internal, "설치 ID 난수 생성 실패");
  std::string id;
  // The low five bits choose one of 32 characters; byte 227, for instance, gives index 3. As 256
  // is a multiple of 32, each index is equally likely, and the alphabet must hold at least 32
  // characters.
  for (unsigned char b : random) id += kInstallIdAlphabet[b & 31];
  if (auto r = set_setting(platform.conn, setting_keys::kInstallId, id); !r) return r;
  log::info(kPlatformTarget, "설치 ID 생성: " + id);
  return {};
}

Result<std::string> get_install_id(Platform& platform) {
  auto stored = get_setting(platform.conn, setting_keys::kInstallId);
  if (!stored) return std::unexpected(stored.error());
  // A setting that was never stored gives an empty text; only a failed read is an error.
  return stored->value_or(std::string());
}

// Finds the account by its fixed name. If no account has that name, the NotFound error travels up
// through is_first_run and the functions built on it.
Result<User> get_default_admin(Platform& platform) {
  auto admin = find_user_by_username(platform.conn, kDefaultAdminUsername);
  if (!admin) return std::unexpected(admin.error());
  if (!*admin) return fail(ErrorKind::NotFound, kNoDefaultAdminMessage);
  return std::move(**admin);
}

namespace {

// A new password for the default administrator, checked and hashed, with the
// hint to keep beside it.
struct AdminPasswordChange {
  // The account as it was before the change; the callers take only its id from here.
  User admin;
  std::string hash;
  // Empty when no hint was given or when it was blank.
  std::optional<std::string> hint;
};

// Called by setup_password and reset_with_code before they open their transaction. It only reads
// the database, so a refusal here leaves nothing changed, and the cheap text checks come before
// the slow hash.
Result<AdminPasswordChange> prepare_admin_password(Platform& platform, std::string_view next,
                                                   const std::optional<std::string>& hint) {
  if (auto ok = check_password_policy(next); !ok) return std::unexpected(ok.error());
  auto kept_hint = check_password_hint(hint, next);
  if (!kept_hint) return std::unexpected(kept_hint.error());
  auto admin = get_default_admin(platform);
  if (!admin) return std::unexpected(admin.error());
  auto hash = hash_password(next);
  if (!hash) return std::unexpected(hash.error());
  return AdminPasswordChange{std::move(*admin), std::move(*hash), std::move(*kept_hint)};
}

// Once the new password is stored: signs the default administrator in, as
// stored now, and records `action`.
Result<SessionUser> sign_in_default_admin(Platform& platform, std::string_view action,
                                          std::optional<std::string> detail = std::nullopt) {
  // Read again because the copy used for the change predates the transaction. An error at this
  // point comes after the commit: the new password stays in force although no session starts.
  auto signed_in = get_default_admin(platform);
  if (!signed_in) return std::unexpected(signed_in.error());
  platform.session = session_from_user(*signed_in);
  insert_audit(platform, action, "user", std::to_string(signed_in->id), std::move(detail));
  return *platform.session;
}

}  // namespace

// Three things must hold together: a password change is due, no login is recorded, and the initial
// password still fits. The slow hash check stands last, so it runs only when the other two hold.
Result<bool> is_first_run(Platform& platform, std::string_view initial_password) {
  auto admin = get_default_admin(platform);
  if (!admin) return std::unexpected(admin.error());
  return admin->must_change_pw && !admin->last_login_at && verify_password(initial_password, admin->password_hash);
}

// Needs no session. One failed read, or a missing default administrator, fails the whole call, so
// the caller does not get a half-filled answer.
Result<RecoveryInfo> recovery_info(Platform& platform, std::string_view initial_password) {
  RecoveryInfo info;
  auto first = is_first_run(platform, initial_password);
  if (!first) return std::unexpected(first.error());
  info.first_run = *first;
  auto hint = get_setting(platform.conn, setting_keys::kPasswordHint);
  if (!hint) return std::unexpected(hint.error());
  // A stored but empty hint is reported in the same way as no hint.
  if (*hint && !(*hint)->empty()) info.hint = std::move(**hint);
  auto install = get_install_id(platform);
  if (!install) return std::unexpected(install.error());
  info.install_id = std::move(*install);
  info.today = time::format_date(clock_today());
  info.support_code_available = platform.support_key.has_value();
  auto users = count_users(platform.conn);
  if (!users) return std::unexpected(users.error());
  info.multi_user = *users >= 2;
  // The setting about missing earlier data is looked up only at first run; otherwise the field
  // keeps its default.
  if (info.first_run) {
    auto missing = get_setting(platform.conn, setting_keys::kEarlierDataMissingAt);
    if (!missing) return std::unexpected(missing.error());
    info.earlier_data_missing = missing->has_value();
  }
  return info;
}

// No session is required, so the first-run test is what decides whether the caller may set the
// password.
Result<SessionUser> setup_password(Platform& platform, std::string_view initial_password, std::string_view next,
                                   const std::optional<std::string>& hint) {
  auto first = is_first_run(platform, initial_password);
  if (!first) return std::unexpected(first.error());
  if (!*first) {
    return fail(ErrorKind::Forbidden,
                "이미 비밀번호가 설정돼 있습니다. 로그인하거나 '비밀번호를 잊으셨나요?' 를 이용하세요");
  }
  auto change = prepare_admin_password(platform, next, hint);
  if (!change) return std::unexpected(change.error());
  // Password, hint and sign-in record are stored together or not at all, so a failure leaves the
  // account in its first-run state and setup can be tried again.
  auto stored = in_transaction(platform.conn, [&]() -> Status {
    if (auto r = update_password(platform.conn, change->admin.id, change->hash, false); !r) return r;
    if (auto r = store_password_hint(platform.conn, change->hint); !r) return r;
    return record_login(platform.conn, change->admin.id, time::format_timestamp(clock_now()));
  });
  if (!stored) return std::unexpected(stored.error());
  return sign_in_default_admin(platform, "SETUP_PASSWORD");
}

// Checks the code, then whether it was used, then the new password, and writes no setting or
// account before all three pass. A new password that is refused therefore does not use up the
// code.
Result<SessionUser> reset_with_code(Platform& platform, std::string_view label, std::string_view code,
                                    std::string_view next, const std::optional<std::string>& hint) {
  if (!platform.support_key) {
    return fail(ErrorKind::Internal, "이 빌드에는 지원 공개키가 없어 해제 코드를 확인할 수 없습니다");
  }
  auto key = SupportKey::from_bytes(*platform.support_key);
  // Reported as Internal, because an unusable key lies in the build and not in what the caller
  // typed.
  if (!key) return fail(ErrorKind::Internal, key.error().message);
  auto install_id = get_install_id(platform);
  if (!install_id) return std::unexpected(install_id.error());
  const time::LocalDate today = clock_today();

  auto checked = check_reset_code(code, *install_id, today, *key, label);
  if (!checked) {
    // Format and signature failures are recorded, with the message only: the code itself is never kept.
    insert_audit(platform, "RESET_CODE_FAIL", "user", std::nullopt,
                 first_chars(checked.error().message, kResetCodeFailDetailChars));
    return std::unexpected(checked.error());
  }

  // The list remembers the signed message and not the typed code, so the same code with other
  // spacing is still recognised. The message consists of label, install ID and date, so another
  // code with the same three also counts as used.
  auto used = get_setting(platform.conn, setting_keys::kResetCodeUsed);
  if (!used) return std::unexpected(used.error());
  const std::string used_text = used->value_or(std::string());
  std::vector<std::string> used_lines = split_lines(used_text);
  for (const std::string& line : used_lines) {
    if (line == checked->message) {
      return fail(ErrorKind::Validation, "이미 사용한 해제 코드입니다. 고객센터에 새 코드를 요청하세요");
    }
  }

  auto change = prepare_admin_password(platform, next, hint);
  if (!change) return std::unexpected(change.error());

  std::vector<std::string> kept;
  for (std::string& line : used_lines) {
    if (!line.empty()) kept.push_back(std::move(line));
  }
  kept.push_back(checked->message);
  // New entries are appended, so the oldest stand in front and go first: with a limit of 3, five
  // entries would lose the first two.
  if (kept.size() > kResetCodesKept) kept.erase(kept.begin(), kept.end() - kResetCodesKept);
  std::string new_used;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) new_used += '\n';
    new_used += kept[i];
  }

  // The used mark is stored in the same transaction as the password. Stored separately, a failure
  // between them could leave a spent code with the old password, or a new password with a code
  // that works again. The unlock belongs here too, since login refuses a locked account even with
  // the right password.
  auto stored = in_transaction(platform.conn, [&]() -> Status {
    if (auto r = update_password(platform.conn, change->admin.id, change->hash, false); !r) return r;
    if (auto r = unlock_user(platform.conn, change->admin.id); !r) return r;
    if (auto r = store_password_hint(platform.conn, change->hint); !r) return r;
    if (auto r = set_setting(platform.conn, setting_keys::kResetCodeUsed, new_used); !r) return r;
    return record_login(platform.conn, change->admin.id, time::format_timestamp(clock_now()));
  });
  if (!stored) return std::unexpected(stored.error());
  return sign_in_default_admin(platform, "RESET_PASSWORD_SUPPORT", checked->message);
}

}  // namespace corvilex::accounts

namespace corvilex::accounts {

// Names must match exactly, including case. A command that is not listed is refused while a change
// is due, so a new command stays blocked until it is added here.
bool allowed_while_password_change_due(std::string_view command) {
  static constexpr std::string_view kAllowed[] = {"auth_change_password", "auth_logout",   "auth_lock",
                                                  "auth_me",              "auth_recovery_info", "system_info",
                                                  "db_status",            "settings_get"};
  for (std::string_view allowed : kAllowed) {
    if (command == allowed) return true;
  }
  return false;
}

// Passes when there is no session; it enforces the password change and does not itself demand a
// sign-in.
Status check_password_change_due(const Session& session, std::string_view command) {
  if (session && session->must_change_pw && !allowed_while_password_change_due(command)) {
    return fail(ErrorKind::Forbidden, kPasswordChangeDueMessage);
  }
  return {};
}

}  // namespace corvilex::accounts
