// The Platform (everything the host knows while it runs) and AppState, which
// guards it with the one platform lock of the process.
//
// Setup builds the Platform, uses it without the lock, then moves it into the
// AppState that the shell keeps. From then on every command (except
// open_folder) and the automatic-backup thread reach it only through
// AppState::lock_platform(), holding the guard for their whole operation.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "corvilex/db.hpp"
#include "corvilex/error.hpp"
#include "corvilex/keystore.hpp"
#include "corvilex/session.hpp"

namespace corvilex {

// Raw 32-byte Ed25519 public key of the support desk.
using SupportKey = std::array<std::uint8_t, 32>;

// Everything the host knows while it runs. Members in teardown order; the
// destructor tears down through close_platform(). Move-only.
struct Platform {
  std::filesystem::path data_dir;  // the data folder
  std::filesystem::path db_path;   // data_dir / "corvilex.db"
  std::string app_version;         // the program's version text
  db::Db conn;                     // the one open, keyed, migrated connection
  keystore::DbKey db_key;          // opens db_path; never logged, shown or stored in the clear
  std::optional<SessionUser> session;     // the signed-in user; empty at start
  std::optional<SupportKey> support_key;  // present when the build carries a decodable one

  Platform() = default;
  Platform(Platform&&) noexcept = default;
  Platform& operator=(Platform&&) = delete;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  ~Platform();
};

// Tears a Platform down, in order: releases the paths and the version text;
// closes the connection (a close error is ignored); wipes the 32 key bytes;
// releases the session. Never fails; running it twice is harmless.
void close_platform(Platform& platform);

// Creates the data folder with any missing parents and restricts it to its
// owner (0700). Errors: Io with the system's text.
Status prepare_data_dir(const std::filesystem::path& data_dir);

class AppState;

// Holder of the platform lock; reach the Platform through -> or *. Released
// when the guard goes away, on every path. A guard left by an exception
// (a fault that unwinds out of the locked region) poisons the lock.
class PlatformGuard {
 public:
  PlatformGuard(PlatformGuard&& other) noexcept;
  PlatformGuard& operator=(PlatformGuard&&) = delete;
  PlatformGuard(const PlatformGuard&) = delete;
  PlatformGuard& operator=(const PlatformGuard&) = delete;
  ~PlatformGuard();

  Platform& operator*() const { return *platform_; }
  Platform* operator->() const { return platform_; }

  // Marks the lock poisoned for good: for a holder that found the program's own
  // state broken and must not let anyone continue on it.
  void poison();

 private:
  friend class AppState;
  PlatformGuard(AppState& state, std::unique_lock<std::mutex> lock);
  AppState* state_;
  Platform* platform_;
  std::unique_lock<std::mutex> lock_;
  int uncaught_at_lock_;
};

// The shell's managed state: the platform lock and, inside it, the Platform.
// Dropping it tears the Platform down (close_platform).
class AppState {
 public:
  explicit AppState(Platform&& platform) : platform_(std::move(platform)) { note_session(platform_.session); }
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Waits for the lock and takes it. A poisoned lock is released at once and
  // answers Internal "platform lock poisoned".
  Result<PlatformGuard> lock_platform();

  // Runs fn(Platform&) under the lock; fn returns a Result<T> or Status.
  template <class F>
  auto with_platform(F&& fn) -> std::invoke_result_t<F, Platform&> {
    auto guard = lock_platform();
    if (!guard) return std::unexpected(guard.error());
    return std::forward<F>(fn)(**guard);
  }

  bool poisoned() const { return poisoned_.load(); }

  // Whether a user is signed in with a session that may do more than change
  // its password, as of the last release of the lock. Read without the lock,
  // by what must answer while another holder (the backup thread) has it.
  bool signed_in() const { return signed_in_.load(); }

 private:
  friend class PlatformGuard;
  void note_session(const std::optional<SessionUser>& session) {
    signed_in_.store(session.has_value() && !session->must_change_pw);
  }
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  std::atomic<bool> signed_in_{false};
  Platform platform_;
};

inline constexpr char kPoisonedLockMessage[] = "platform lock poisoned";

namespace test_hooks {
// Called at the end of close_platform(), before the memory is released, with
// the torn-down Platform. Tests only; pass {} to clear.
void set_teardown_observer(std::function<void(const Platform&)> observer);
}  // namespace test_hooks

}  // namespace corvilex
