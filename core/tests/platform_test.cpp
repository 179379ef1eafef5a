/*
 * Exercises the platform's lock, its teardown and the preparation of its data folder against a
 * real database in a temporary folder. The lock tests move a Platform into an AppState and reach
 * it through lock_platform or with_platform, using audit rows as the record of who ran and in what
 * order. The teardown tests watch through observer hooks, which take snapshots while the teardown
 * is still under way. Those observers capture locals by reference, so they are set before the
 * platform goes and cleared before the test ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "corvilex/connection.hpp"
#include "corvilex/migrate.hpp"
#include "corvilex/platform.hpp"
#include "platform_test_support.hpp"

namespace fs = std::filesystem;
using namespace corvilex;

namespace {

// The bytes run from 0xc0 to 0xdf, so none is zero and a wiped key cannot be mistaken for this
// one. Every call gives the same key, which lets a test reopen a database it closed earlier.
keystore::DbKey test_key() {
  std::array<std::uint8_t, 32> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(0xc0 + i);
  return keystore::DbKey(raw);
}

// A Platform as setup builds it, on a real migrated database.
Platform make_platform(const test::TempDir& dir) {
  Platform p;
  p.data_dir = dir.path();
  p.db_path = dir / db::kDbFileName;
  p.app_version = "2.2.0";
  p.db_key = test_key();
  auto conn = db::open_database(p.db_path, p.db_key);
  EXPECT_TRUE(conn) << conn.error().message;
  p.conn = std::move(*conn);
  // A failed migration becomes -1, so an error and an unexpected result both fail the same
  // comparison.
  EXPECT_EQ(db::run_migrations(p.conn).value_or(-1), 3);
  return p;
}

// The time is fixed, so rows differ only by id and action. A failed prepare is passed on as the
// returned error, as is a failed run.
Status insert_audit_row(Platform& p, const char* action) {
  auto stmt = p.conn.prepare("INSERT INTO audit_log (occurred_at, action, target) VALUES ('2026-01-01 00:00:00', ?1, 'test')");
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->bind(1, action).run();
}

// Sorting by id gives insertion order, which occurred_at could not since the rows share one value.
// A step that fails ends the loop just as the last row does, so a read error shows up as a list
// that is too short.
std::vector<std::string> audit_actions(Platform& p) {
  auto stmt = p.conn.prepare("SELECT action FROM audit_log ORDER BY id");
  EXPECT_TRUE(stmt);
  std::vector<std::string> out;
  while (stmt->step().value_or(false)) out.push_back(stmt->text(0));
  return out;
}

// A one-shot signal between two threads.
class Latch {
 public:
  // The flag changes under the mutex, so a waiter that has just found it false cannot miss the
  // notification before it sleeps.
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(m_);
    // The predicate lets a wait that comes after open() return at once, and sends a spurious
    // wake-up back to sleep.
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

const PlatformError kPoisoned{"platform lock poisoned", ErrorKind::Internal};

}  // namespace

// If the lock did not exclude the second thread, COMMAND would land between BACKUP_START and
// BACKUP_END during the pause.
TEST(PlatformLock, HoldersRunOneAtATime) {
  test::TempDir dir;
  AppState state(make_platform(dir));
  Latch backup_holds, command_waiting;
  std::thread backup([&] {
    auto guard = state.lock_platform();
    ASSERT_TRUE(guard);
    // The first star opens the expected value, the second reaches the Platform behind the guard.
    ASSERT_TRUE(insert_audit_row(**guard, "BACKUP_START"));
    backup_holds.open();
    command_waiting.wait();
    // Give the command every chance to run into the held lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(insert_audit_row(**guard, "BACKUP_END"));
  });
  // The command thread starts only once the backup holds the lock; otherwise COMMAND could rightly
  // come first and the expected order would not be fixed.
  backup_holds.wait();
  std::thread command([&] {
    // The signal has to precede the call, because with_platform blocks until the backup lets go
    // and the backup is waiting for this signal.
    command_waiting.open();
    auto r = state.with_platform([](Platform& p) { return insert_audit_row(p, "COMMAND"); });
    EXPECT_TRUE(r);
  });
  backup.join();
  command.join();
  auto guard = state.lock_platform();
  ASSERT_TRUE(guard);
  EXPECT_EQ(audit_actions(**guard), (std::vector<std::string>{"BACKUP_START", "BACKUP_END", "COMMAND"}));
}

// Poisoning depends on whether the exception leaves the scope of the guard. The first half catches
// it while the guard lives, the second lets it destroy the guard on the way out.
TEST(PlatformLock, FaultUnwindingOutOfTheLockPoisonsItForGood) {
  test::TempDir dir;
  AppState state(make_platform(dir));
  // An exception caught inside the locked region is no fault of the lock.
  {
    auto guard = state.lock_platform();
    ASSERT_TRUE(guard);
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error&) {
    }
  }
  // The temporary guard is released at the end of this statement, so the next thread can take the
  // lock.
  ASSERT_TRUE(state.lock_platform());

  std::thread scheduler([&] {
    try {
      // Declared inside the try block, so the throw below unwinds through the guard before the
      // handler runs. The handler itself only keeps the exception from ending the process.
      auto guard = state.lock_platform();
      ASSERT_TRUE(guard);
      ASSERT_TRUE(insert_audit_row(**guard, "HALF_DONE"));
      throw std::logic_error("internal assertion failed");
    } catch (const std::logic_error&) {
    }
  });
  scheduler.join();

  EXPECT_TRUE(state.poisoned());
  // Repeated attempts show that being refused does not clear the poisoned state.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto guard = state.lock_platform();
    ASSERT_FALSE(guard);
    EXPECT_EQ(guard.error(), kPoisoned);
  }
  // Tells a refusal before the callback from an error after it: with_platform must return the
  // lock's error without calling the function.
  bool ran = false;
  auto r = state.with_platform([&](Platform&) -> Result<int> {
    ran = true;
    return 1;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kPoisoned);
  EXPECT_FALSE(ran);
  // A refusal releases the lock again: another thread is refused too, not blocked.
  std::thread other([&] { EXPECT_EQ(state.lock_platform().error(), kPoisoned); });
  other.join();
}

// Poisoning also works with no exception in flight. The inner scope ends first, so the last line
// does not try to lock while this thread still holds the guard.
TEST(PlatformLock, HolderCanPoisonExplicitly) {
  test::TempDir dir;
  AppState state(make_platform(dir));
  {
    auto guard = state.lock_platform();
    ASSERT_TRUE(guard);
    guard->poison();
  }
  EXPECT_EQ(state.lock_platform().error(), kPoisoned);
}

TEST(PlatformTeardown, ClosesTheConnectionThenWipesTheKeyThenReleasesTheSession) {
  test::TempDir dir;
  const Platform* live = nullptr;
  struct Seen {
    // These defaults are the opposite of what the wipe check expects, so a field left unfilled
    // cannot pass.
    bool conn_open = true;
    bool paths_released = false;
    bool session_present = false;
    std::vector<std::uint8_t> key;
  };
  // Empty until the matching observer runs, so a hook that was not called is told apart from a
  // wrong snapshot.
  std::optional<Seen> at_wipe;
  std::optional<Seen> at_end;
  auto snapshot = [](const Platform& p) {
    return Seen{p.conn.is_open(), p.data_dir.empty() && p.db_path.empty() && p.app_version.empty(),
                p.session.has_value(), std::vector<std::uint8_t>(p.db_key.bytes().begin(), p.db_key.bytes().end())};
  };
  keystore::test_hooks::set_wipe_observer([&](std::span<const std::uint8_t, 32> bytes) {
    // The observer receives bare bytes, so the address decides whether they belong to the watched
    // platform or to some other key. The snapshot expects zeros, which means the hook runs after
    // the overwrite but before the session goes.
    if (live && bytes.data() == live->db_key.bytes().data()) at_wipe = snapshot(*live);
  });
  test_hooks::set_teardown_observer([&](const Platform& p) {
    if (&p == live) at_end = snapshot(p);
  });

  {
    Platform p = make_platform(dir);
    p.session = SessionUser{1, "admin", "관리자", Role::Admin, false};
    // Set only after building, so keys wiped while make_platform runs are ignored.
    live = &p;
    // A statement still open at teardown: the close goes ahead regardless.
    auto pending = p.conn.prepare("SELECT id FROM audit_log");
    ASSERT_TRUE(pending);
    close_platform(p);
    // Without this, that second pass would replace the snapshots with ones of an already emptied
    // platform.
    live = nullptr;  // the destructor tears down once more, harmlessly
  }
  keystore::test_hooks::set_wipe_observer({});
  test_hooks::set_teardown_observer({});

  ASSERT_TRUE(at_wipe.has_value());
  EXPECT_FALSE(at_wipe->conn_open);
  EXPECT_TRUE(at_wipe->paths_released);
  EXPECT_TRUE(at_wipe->session_present);  // the session goes after the key
  EXPECT_EQ(at_wipe->key, std::vector<std::uint8_t>(32, 0));
  ASSERT_TRUE(at_end.has_value());
  EXPECT_FALSE(at_end->session_present);
  EXPECT_EQ(at_end->key, std::vector<std::uint8_t>(32, 0));
}

TEST(PlatformTeardown, DroppingTheStateWipesTheKey) {
  test::TempDir dir;
  std::vector<std::uint8_t> last_wiped;
  bool torn_down_with_session = true;
  int teardowns = 0;
  const Platform* inside = nullptr;
  test_hooks::set_teardown_observer([&](const Platform& p) {
    if (&p != inside) return;  // e.g. the moved-from local
    ++teardowns;
    torn_down_with_session = p.session.has_value();
    last_wiped.assign(p.db_key.bytes().begin(), p.db_key.bytes().end());
  });
  {
    Platform p = make_platform(dir);
    p.session = SessionUser{2, "kim", std::nullopt, Role::User, true};
    AppState state(std::move(p));
    // Declared after the state, so it is destroyed first and the lock is free when the state is
    // torn down.
    auto guard = state.lock_platform();
    ASSERT_TRUE(guard);
    // Address of the Platform held within the state, which the observer compares against to count
    // this teardown alone.
    inside = &**guard;
  }
  test_hooks::set_teardown_observer({});
  EXPECT_EQ(teardowns, 1);
  EXPECT_FALSE(torn_down_with_session);
  EXPECT_EQ(last_wiped, std::vector<std::uint8_t>(32, 0));
  // The database was closed cleanly: it reopens with the same key.
  EXPECT_TRUE(db::open_database(dir / db::kDbFileName, test_key()));
}

TEST(PlatformDataDir, IsCreatedAndRestrictedToItsOwner) {
  test::TempDir dir;
  // Neither level exists yet, so the call has to create the parent as well.
  const fs::path nested = dir / "share" / "kr.corvilex.app";
  ASSERT_TRUE(prepare_data_dir(nested));
  struct stat st {};
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  // The mask drops the file-type bits and leaves the permissions: full access for the owner, none
  // for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const fs::path existing = dir / "existing";
  fs::create_directory(existing);
  // Sets 0775 (0700 + 0070 + 0004 + 0001), so the call has to narrow a folder it did not create.
  fs::permissions(existing, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                fs::perms::others_exec);
  ASSERT_TRUE(prepare_data_dir(existing));
  ASSERT_EQ(::stat(existing.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A regular file used as a parent makes creating the folder fail whatever the user's rights are,
  // which must come back as an Io error.
  std::ofstream(dir / "file") << "x";
  auto r = prepare_data_dir(dir / "file" / "inside");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
}
