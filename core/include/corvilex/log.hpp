// The program's log: every record goes to standard output and, once a log file
// is set, to that file. Targets name the module ("corvilex_lib",
// "corvilex_core::keystore", ...). Never pass a password or key in a message.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvilex::log {

enum class Level { Error, Warn, Info };

// Starts writing records to this file as well (creating its folder).
void set_file(const std::filesystem::path& file);

void write(Level level, std::string_view target, std::string_view message);
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }

}  // namespace corvilex::log
