/*
 * Gives the accounts code its local date and time, from the real clock or from a replacement
 * function set for tests.
 */
#include "corvilex/accounts/clock.hpp"

#include <mutex>

namespace corvilex::accounts {

namespace {

std::mutex& clock_mutex() {
  static std::mutex m;
  return m;
}

std::function<time::LocalDateTime()>& clock_override() {
  static std::function<time::LocalDateTime()> f;
  return f;
}

}  // namespace

time::LocalDateTime clock_now() {
  {
    std::lock_guard lock(clock_mutex());
    // The replacement runs with the mutex held, so it must not call clock_now or set_clock itself.
    if (clock_override()) return clock_override()();
  }
  return time::local_now();
}

time::LocalDate clock_today() { return time::date_of(clock_now()); }

namespace testing {
void set_clock(std::function<time::LocalDateTime()> clock) {
  std::lock_guard lock(clock_mutex());
  clock_override() = std::move(clock);
}
}  // namespace testing

}  // namespace corvilex::accounts
