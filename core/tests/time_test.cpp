/*
 * Pins down the fixed text forms of local times, their strict parsing, the conversion from UTC
 * under a given time zone, and the error kinds with their conversions. Zone tests set TZ for one
 * scope at a time, so their results do not depend on the machine's own zone. The helper at()
 * builds a zoneless local time and utc() an instant, and the conversion under test leads from the
 * second to the first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "corvilex/error.hpp"
#include "corvilex/time.hpp"

using namespace std::chrono;
namespace t = corvilex::time;

namespace {

// Runs the body with TZ set, restoring the previous zone afterwards.
class ZoneScope {
 public:
  // The tzset call makes the C library take up the changed variable.
  explicit ZoneScope(const char* zone) {
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // A variable that was unset before is removed again rather than set to an empty text.
  ~ZoneScope() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

t::LocalDateTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// Keeps milliseconds, so tests can place an instant just before a second ends.
sys_time<milliseconds> utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

}  // namespace

TEST(TimeTexts, FixedWidthForms) {
  const auto t0 = at(2026, 3, 2, 8, 5, 9);
  EXPECT_EQ(t::format_timestamp(t0), "2026-03-02 08:05:09");
  EXPECT_EQ(t::format_timestamp(t0).size(), 19u);
  EXPECT_EQ(t::format_date(t::date_of(t0)), "2026-03-02");
  EXPECT_EQ(t::format_file_stamp(t0), "20260302-080509");
  // Years below 1000 are padded to four digits; without that the width would change and text order
  // would no longer follow time.
  EXPECT_EQ(t::format_timestamp(at(999, 1, 1, 0, 0, 0)), "0999-01-01 00:00:00");
  EXPECT_EQ(t::format_timestamp(at(2026, 12, 31, 23, 59, 59)), "2026-12-31 23:59:59");
}

// Sorting stored timestamps as text relies on this, so each pair lies one second apart across a
// carry.
TEST(TimeTexts, TextOrderIsTimeOrderAcrossBoundaries) {
  const t::LocalDateTime firsts[] = {
      at(2026, 3, 2, 8, 5, 9),      at(2026, 3, 2, 8, 59, 59),  at(2026, 3, 2, 23, 59, 59),
      at(2026, 3, 31, 23, 59, 59),  at(2026, 2, 28, 23, 59, 59), at(2024, 2, 29, 23, 59, 59),
      at(2026, 12, 31, 23, 59, 59), at(2026, 9, 30, 9, 9, 59),
  };
  for (const auto first : firsts) {
    // For example, 2026-02-28 23:59:59 becomes 2026-03-01 00:00:00, while the leap year's
    // 2024-02-29 moves on to 2024-03-01.
    const auto next = first + seconds{1};
    const std::string a = t::format_timestamp(first), b = t::format_timestamp(next);
    SCOPED_TRACE(a + " / " + b);
    EXPECT_LT(a, b);
    EXPECT_TRUE(b.starts_with(t::format_date(t::date_of(next))));
  }
}

TEST(TimeTexts, LocalClockDropsFractionsAndFollowsTheZoneRules) {
  {
    // Seoul is nine hours ahead of UTC, so 14:59:59.999 UTC is 23:59:59.999 there. Rounding
    // instead of truncating would push it into the next day.
    ZoneScope zone("Asia/Seoul");
    // 23:59:59.999 local stays on its own second and its own day.
    const auto late = t::local_at(utc(2026, 3, 2, 14, 59, 59, 999));
    EXPECT_EQ(t::format_timestamp(late), "2026-03-02 23:59:59");
    EXPECT_EQ(t::format_date(t::date_of(late)), "2026-03-02");
    EXPECT_EQ(t::format_timestamp(t::local_at(utc(2026, 3, 2, 15, 0, 0))), "2026-03-03 00:00:00");
  }
  {
    ZoneScope zone("Europe/Berlin");
    // The spring change skips 02:00-03:00 local time.
    EXPECT_EQ(t::format_timestamp(t::local_at(utc(2026, 3, 29, 0, 59, 59))), "2026-03-29 01:59:59");
    // One second after 01:59:59 the offset changes from one hour to two, so 01:00 UTC reads 03:00.
    // The January case below has the one-hour offset again.
    EXPECT_EQ(t::format_timestamp(t::local_at(utc(2026, 3, 29, 1, 0, 0))), "2026-03-29 03:00:00");
    EXPECT_EQ(t::format_timestamp(t::local_at(utc(2026, 1, 15, 12, 0, 0))), "2026-01-15 13:00:00");
  }
}

// The clock is read once and reused, so a second or a midnight passing during the test cannot make
// the parts disagree. The round trip also needs local_now to carry no fraction of a second.
TEST(TimeTexts, NowAndTodayAgree) {
  const auto now = t::local_now();
  const auto text = t::format_timestamp(now);
  EXPECT_EQ(text.size(), 19u);
  EXPECT_TRUE(text.starts_with(t::format_date(t::date_of(now))));
  EXPECT_EQ(t::parse_timestamp(text), now);
}

// Refusals cover shape as well as range: a T separator, outer spaces and a full-width digit fail,
// and so do hour 24, minute 60 and 30 February.
TEST(TimeTexts, ParsingAcceptsOnlyTheExactForms) {
  EXPECT_EQ(t::parse_timestamp("2026-03-02 08:05:09"), at(2026, 3, 2, 8, 5, 9));
  // A real leap day is accepted, while the same day in 2025 is among the bad dates below.
  EXPECT_EQ(t::parse_date("2024-02-29"), year{2024} / 2 / 29);
  const char* bad_timestamps[] = {"",
                                  "2026-03-02",
                                  "2026-03-02T08:05:09",
                                  "2026-03-02 08:05:09 ",
                                  " 2026-03-02 08:05:09",
                                  "2026-03-02 24:00:00",
                                  "2026-03-02 23:60:00",
                                  "2026-02-30 08:05:09",
                                  "2026-3-2 8:05:09xx",
                                  "２026-03-02 08:05:09"};
  for (const char* text : bad_timestamps) EXPECT_FALSE(t::parse_timestamp(text)) << text;
  const char* bad_dates[] = {"2025-02-29", "2026-13-01", "2026-00-10", "20260302", "2026/03/02", "2026-03-0a"};
  for (const char* text : bad_dates) EXPECT_FALSE(t::parse_date(text)) << text;
}

TEST(ErrorValue, KindsAndConversions) {
  using corvilex::ErrorKind;
  // Listed in the enum's numeric order, since the loop casts 0 to 7 to a kind. Reordering the
  // kinds or adding one in between means changing this list too.
  const char* names[] = {"Io", "Db", "Crypto", "NotFound", "Validation", "Unauthorized", "Forbidden", "Internal"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(corvilex::error_kind_name(static_cast<ErrorKind>(i)), names[i]);
  }
  // An empty database message stays empty; no default text is put in its place.
  const auto empty = corvilex::error_from_db("");
  EXPECT_EQ(empty.kind, ErrorKind::Db);
  EXPECT_EQ(empty.message, "");
  // The message is the system's own text for the code, without a prefix or path.
  const auto io = corvilex::error_from_io(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(io.kind, ErrorKind::Io);
  EXPECT_EQ(io.message, "No such file or directory");
  EXPECT_EQ(corvilex::new_platform_error(ErrorKind::NotFound, "학생 없음"),
            (corvilex::PlatformError{"학생 없음", ErrorKind::NotFound}));
}
