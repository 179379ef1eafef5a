#include "shell/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace corvilex::host {

namespace fs = std::filesystem;

namespace {

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string not_regular_text(const fs::path& path) { return "일반 파일이 아니라 열 수 없습니다: " + path.string(); }
std::string data_file_text(const fs::path& path) { return "허용되지 않은 경로입니다: " + path.string(); }

// Whether some file inside `data_dir` (at any depth, links not followed) is
// the file with this device and inode number.
bool is_data_folder_file(const fs::path& data_dir, dev_t dev, ino_t ino) {
  if (data_dir.empty()) return false;
  std::error_code ec;
  fs::recursive_directory_iterator it(data_dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) return true;
  }
  return false;
}

// Closes the descriptor however the read ends.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<std::string, std::string> read_whole_file(const fs::path& path, std::size_t max_bytes,
                                                        const fs::path& data_dir) {
  // O_NONBLOCK: opening a named pipe with no writer, or a device, must not
  // wait; the type is then checked on the open descriptor, so the file cannot
  // be swapped between the check and the read.
  Descriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) return std::unexpected("파일을 열 수 없습니다: " + path.string() + " (" + system_text(errno) + ")");
  struct stat st{};
  if (::fstat(file.fd, &st) != 0) return std::unexpected("파일을 열 수 없습니다: " + path.string());
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_text(path));
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return std::unexpected("파일이 너무 큽니다: " + path.string());
  if (is_data_folder_file(data_dir, st.st_dev, st.st_ino)) return std::unexpected(data_file_text(path));

  std::string out;
  out.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) {
      // The file grew since fstat: read on, within the bound.
      if (out.size() > max_bytes) return std::unexpected("파일이 너무 큽니다: " + path.string());
      out.resize(out.size() * 2);
    }
    const ssize_t n = ::read(file.fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected("파일을 읽을 수 없습니다: " + path.string() + " (" + system_text(errno) + ")");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > max_bytes) return std::unexpected("파일이 너무 큽니다: " + path.string());
  out.resize(done);
  return out;
}

std::expected<void, std::string> check_whole_file_target(const fs::path& path, const fs::path& data_dir) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected("파일을 쓸 수 없습니다: " + path.string() + " (" + system_text(errno) + ")");
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_text(path));
  if (is_data_folder_file(data_dir, st.st_dev, st.st_ino)) return std::unexpected(data_file_text(path));
  return {};
}

}  // namespace corvilex::host
