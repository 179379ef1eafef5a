/*
 * Formats a log line once and sends it to standard output and then, if one is open, to a log file.
 * One global FileOutput tracks the file's size in memory and starts the file afresh when the next
 * line would pass the limit. Each output has its own mutex, and the two are not held together.
 * Opening the file reports failure to the caller, while writing a line reports nothing.
 */
#include "corvilex/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

namespace corvilex::log {

namespace fs = std::filesystem;

namespace {

const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}

// The file output: its size is tracked in memory and asked of the file system
// only when the file is opened.
class FileOutput {
 public:
  Status open(const fs::path& file) {
    // The previous file is closed before the new one is tried, so a failed open leaves logging on
    // standard output alone.
    close();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return fail(ErrorKind::Io, file.parent_path().string() + ": " + ec.message());
    path_ = file;
    if (!open_append()) return fail(ErrorKind::Io, path_.string() + ": " + std::generic_category().message(errno));
    // A file already at the limit is emptied now instead of at the first write.
    if (size_ >= kMaxFileBytes) rotate();
    return {};
  }

  void close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
  }

  void write(const std::string& line) {
    if (file_ == nullptr) return;
    // With a limit of 100, 90 + 10 still fits and 90 + 11 rotates. A line longer than the limit
    // goes whole into an empty file, where rotating would gain nothing.
    if (size_ != 0 && size_ + line.size() > kMaxFileBytes) rotate();
    // Rotation may fail to reopen the file; lines then skip it until set_file() succeeds.
    if (file_ == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
    size_ += line.size();
  }

 private:
  bool open_append() {
    file_ = std::fopen(path_.c_str(), "ab");
    if (file_ == nullptr) return false;
    std::error_code ec;
    // Asked after fopen, which creates a missing file. A size that cannot be read counts as 0.
    const auto size = fs::file_size(path_, ec);
    size_ = ec ? 0 : static_cast<std::size_t>(size);
    return true;
  }

  // Keep one: delete the file and start a new empty one of the same name.
  void rotate() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    fs::remove(path_, ec);
    // Mode "wb" empties the file even when the removal above failed.
    file_ = std::fopen(path_.c_str(), "wb");
    size_ = 0;
  }

  fs::path path_;
  std::FILE* file_ = nullptr;
  std::size_t size_ = 0;
};

std::mutex g_file_mutex;
std::mutex g_stdout_mutex;
FileOutput g_file;

}  // namespace

Status set_file(const fs::path& file) {
  std::lock_guard lock(g_file_mutex);
  return g_file.open(file);
}

void close_file() {
  std::lock_guard lock(g_file_mutex);
  g_file.close();
}

std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  // Stamps are in UTC, and gmtime_r fills a local struct, so threads can format at the same time
  // without a lock.
  gmtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line;
  // The fixed parts need at most 22 for the stamp of a four-digit year plus 11 for brackets,
  // level, space and newline, so 40 avoids regrowth.
  line.reserve(message.size() + target.size() + 40);
  line += stamp;
  line += '[';
  line += target;
  line += "][";
  line += level_name(level);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void write(Level level, std::string_view target, std::string_view message) {
  const std::string line = format_line(level, target, message, std::chrono::system_clock::now());
  {
    // Standard output may have nowhere to go; a failed write is of no consequence.
    std::lock_guard lock(g_stdout_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  std::lock_guard lock(g_file_mutex);
  g_file.write(line);
}

}  // namespace corvilex::log
