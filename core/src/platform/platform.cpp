#include "corvilex/platform.hpp"

#include <system_error>

#include "corvilex/durable_file.hpp"

namespace corvilex {

namespace fs = std::filesystem;

namespace {
std::function<void(const Platform&)>& teardown_observer() {
  static std::function<void(const Platform&)> observer;
  return observer;
}
}  // namespace

// ---- Platform ----

Platform::~Platform() { close_platform(*this); }

void close_platform(Platform& platform) {
  platform.data_dir.clear();
  platform.db_path.clear();
  platform.app_version.clear();
  // Closing reports nothing: a connection that cannot close cleanly is dropped
  // all the same, and the key is wiped in any case.
  platform.conn.close();
  platform.db_key.wipe();
  platform.session.reset();
  if (const auto& observer = teardown_observer()) observer(platform);
}

Status prepare_data_dir(const fs::path& data_dir) { return durable::make_private_folder(data_dir); }

// ---- PlatformGuard ----

PlatformGuard::PlatformGuard(AppState& state, std::unique_lock<std::mutex> lock)
    : state_(&state), platform_(&state.platform_), lock_(std::move(lock)), uncaught_at_lock_(std::uncaught_exceptions()) {}

PlatformGuard::PlatformGuard(PlatformGuard&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      platform_(std::exchange(other.platform_, nullptr)),
      lock_(std::move(other.lock_)),
      uncaught_at_lock_(other.uncaught_at_lock_) {}

PlatformGuard::~PlatformGuard() {
  // More exceptions in flight than when the lock was taken: this guard is being
  // unwound by a fault out of the locked region.
  if (state_ && lock_.owns_lock() && std::uncaught_exceptions() > uncaught_at_lock_) poison();
  // Every change of the session happens under the lock, so the flag read
  // without the lock is current once the holder lets go.
  if (state_ && lock_.owns_lock()) state_->note_session(platform_->session);
}

void PlatformGuard::poison() {
  if (state_) state_->poisoned_.store(true);
}

// ---- AppState ----

Result<PlatformGuard> AppState::lock_platform() {
  std::unique_lock lock(mutex_);
  if (poisoned_.load()) {
    lock.unlock();
    return fail(ErrorKind::Internal, kPoisonedLockMessage);
  }
  return PlatformGuard(*this, std::move(lock));
}

namespace test_hooks {
void set_teardown_observer(std::function<void(const Platform&)> observer) { teardown_observer() = std::move(observer); }
}  // namespace test_hooks

}  // namespace corvilex
