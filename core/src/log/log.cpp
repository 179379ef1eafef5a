#include "corvilex/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace corvilex::log {

namespace {
std::mutex g_mutex;

const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
  }
  return "INFO";
}
}  // namespace

void set_file(const std::filesystem::path&) {}

void write(Level level, std::string_view target, std::string_view message) {
  std::lock_guard lock(g_mutex);
  std::string line = "[" + std::string(target) + "][" + level_name(level) + "] " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace corvilex::log
