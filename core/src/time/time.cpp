/*
 * Converts between instants, local wall-clock values and their text forms. An instant enters
 * through local_at, which asks the C library for the process's time zone; the values it gives
 * carry no zone of their own. Timestamps are formatted from one shared split into calendar and
 * clock fields, while parsing takes only fixed-length texts and answers nullopt for the rest.
 * parse_timestamp hands its date part to parse_date, so both apply the same calendar check.
 */
#include "corvilex/time.hpp"

#include <cstdio>
#include <ctime>

namespace corvilex::time {

using namespace std::chrono;

LocalDateTime local_at(system_clock::time_point instant) {
  // floor, not a cast toward zero: 23:59:59.999 stays on its own second.
  const auto secs = floor<seconds>(instant);
  const std::time_t tt = system_clock::to_time_t(system_clock::time_point(secs));
  std::tm tm{};
  // Fills the caller's tm, so concurrent calls share no result buffer as they would with
  // localtime.
  localtime_r(&tt, &tm);
  // tm counts years from 1900 and months from 0: tm_year 126 with tm_mon 8 becomes 2026-09.
  const local_days date{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                        day{static_cast<unsigned>(tm.tm_mday)}};
  return date + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

LocalDateTime local_now() { return local_at(system_clock::now()); }

LocalDate date_of(LocalDateTime t) { return LocalDate{floor<days>(t)}; }

LocalDate local_today() { return date_of(local_now()); }

namespace {

struct Fields {
  int year;
  unsigned month, day;
  long hour, minute, second;
};

Fields split(LocalDateTime t) {
  // Flooring keeps the time of day non-negative before 1970: one second before the epoch is day -1
  // at 23:59:59.
  const auto day_start = floor<days>(t);
  const LocalDate d{day_start};
  const hh_mm_ss<seconds> tod{t - day_start};
  return {static_cast<int>(d.year()), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
          static_cast<long>(tod.hours().count()), static_cast<long>(tod.minutes().count()),
          static_cast<long>(tod.seconds().count())};
}

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
  // Checked before any read, so a text that is too short gives nullopt.
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string format_timestamp(LocalDateTime t) {
  const Fields f = split(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02ld:%02ld:%02ld", f.year, f.month, f.day, f.hour, f.minute,
                f.second);
  return buf;
}

std::string format_date(LocalDate d) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

std::string format_file_stamp(LocalDateTime t) {
  const Fields f = split(t);
  char buf[40];
  // Fixed widths make text order equal time order for years 0 to 9999.
  std::snprintf(buf, sizeof buf, "%04d%02u%02u-%02ld%02ld%02ld", f.year, f.month, f.day, f.hour, f.minute, f.second);
  return buf;
}

std::optional<LocalDate> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  const LocalDate date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  // Digits alone would admit 2026-02-30 or month 00.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::optional<LocalDateTime> parse_timestamp(std::string_view text) {
  if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
  const auto date = parse_date(text.substr(0, 10));
  const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  // Second 60 is refused, so a leap second does not parse.
  if (!date || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  return local_days{*date} + hours{*h} + minutes{*mi} + seconds{*s};
}

}  // namespace corvilex::time
