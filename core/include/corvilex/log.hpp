// The program's log: every record goes to standard output and, once a log file
// is set, to that file. Targets name the module ("corvilex_lib",
// "corvilex_core::keystore", ...). Never pass a password or key in a message.
//
// A line is "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n" with the time in
// UTC. The file keeps one generation: it is deleted and started afresh when it
// already holds kMaxFileBytes or more when set, and before any record that
// would take a non-empty file past kMaxFileBytes. Records are written whole,
// one at a time, under one lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "corvilex/error.hpp"

namespace corvilex::log {

enum class Level { Error, Warn, Info, Debug, Trace };

// Size at which the log file is started afresh (decimal bytes).
inline constexpr std::size_t kMaxFileBytes = 40'000;

// Starts writing records to this file as well, creating its folder (with any
// missing parents) and the file when absent. Replaces a file set before.
Status set_file(const std::filesystem::path& file);
// Stops writing to the file (records still go to standard output).
void close_file();

// One record as a line, line feed included, stamped with `when` in UTC.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point when);

void write(Level level, std::string_view target, std::string_view message);
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }

}  // namespace corvilex::log
