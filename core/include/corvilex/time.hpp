// Local wall-clock time and the fixed-width texts in which the host stores it.
//
// Stored times are local time "%Y-%m-%d %H:%M:%S", dates "%Y-%m-%d", and
// file-name stamps "%Y%m%d-%H%M%S". Both stored forms have a fixed width with
// leading zeros, so comparing two of them as plain text orders them by time,
// and a timestamp begins with the date text of its own day.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvilex::time {

// A local date and time without a zone, whole seconds.
using LocalDateTime = std::chrono::local_seconds;
using LocalDate = std::chrono::year_month_day;

// The machine's clock as local wall-clock time (the OS time-zone rules for that
// instant, daylight saving included); fractions of a second are dropped.
LocalDateTime local_now();
// The date part of local_now().
LocalDate local_today();
// Any instant as local wall-clock time, e.g. local_at(system_clock::now() + 15min).
LocalDateTime local_at(std::chrono::system_clock::time_point instant);
// The date part of a local time.
LocalDate date_of(LocalDateTime t);

// "2026-03-02 08:05:09"
std::string format_timestamp(LocalDateTime t);
// "2026-03-02"
std::string format_date(LocalDate d);
// "20260302-080509", for file names.
std::string format_file_stamp(LocalDateTime t);

// Shorthands over the local clock.
inline std::string now_text() { return format_timestamp(local_now()); }
inline std::string today_text() { return format_date(local_today()); }
inline std::string file_stamp_now() { return format_file_stamp(local_now()); }

// Reads back the exact forms above (no surrounding blanks, valid calendar
// values); anything else gives nothing.
std::optional<LocalDateTime> parse_timestamp(std::string_view text);
std::optional<LocalDate> parse_date(std::string_view text);

}  // namespace corvilex::time
