#include "shell/whole_file.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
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

// ---- the page's whole-file facilities ----

namespace {

// Whole-file reads larger than this are refused rather than copied into the page.
constexpr std::size_t kMaxReadBytes = 512u * 1024u * 1024u;

// The refusal of a path the page may not use, or nothing.
std::optional<FacilityReply> refuse_path(const std::string& path, const FileScope& scope) {
  if (path.empty() || !fs::path(path).is_absolute()) return facility_refusal("절대 경로가 아닙니다: " + path);
  if (!scope.allows(path)) return facility_refusal("허용되지 않은 경로입니다: " + path);
  return std::nullopt;
}

std::string take_string(gchar* s) {
  std::string out = s != nullptr ? s : "";
  g_free(s);
  return out;
}

// The caller's limit of a whole-file read: its `maxBytes` when it gives a
// whole number, never more than the shell's own limit.
std::size_t read_limit(const nlohmann::json& args) {
  auto it = args.find("maxBytes");
  if (it == args.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return kMaxReadBytes;
  return static_cast<std::size_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), kMaxReadBytes));
}

// {path, maxBytes?}: the file's bytes as base64 text, since the bridge hands
// typed arrays over as plain objects. A regular file larger than the limit is
// refused from its size, before any byte is read, with the error value
// {tooLarge: size, maxBytes, message} so that the page can say so its own way.
FacilityReply read_file(const nlohmann::json& args, const FileScope& scope, const fs::path& data_dir) {
  const std::string path = string_arg(args, "path");
  if (auto refused = refuse_path(path, scope)) return *refused;
  const std::size_t limit = read_limit(args);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > limit) {
    nlohmann::json refusal{{"tooLarge", static_cast<std::uint64_t>(st.st_size)},
                           {"maxBytes", static_cast<std::uint64_t>(limit)},
                           {"message", "파일이 너무 큽니다: " + path}};
    return FacilityReply{false, refusal.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  }
  auto data = read_whole_file(path, limit, data_dir);
  if (!data) return facility_refusal(data.error());
  const std::string text = take_string(g_base64_encode(reinterpret_cast<const guchar*>(data->data()), data->size()));
  return facility_value("\"" + text + "\"");
}

// {path, base64}: the page sends the bytes as base64 text. The file is
// replaced through a temporary file and a rename.
FacilityReply write_file(const nlohmann::json& args, const FileScope& scope, const fs::path& data_dir) {
  const std::string path = string_arg(args, "path");
  if (auto refused = refuse_path(path, scope)) return *refused;
  auto it = args.find("base64");
  if (it == args.end() || !it->is_string()) return facility_refusal("write_file needs {path, base64}");
  if (auto target = check_whole_file_target(path, data_dir); !target) return facility_refusal(target.error());
  gsize length = 0;
  guchar* data = g_base64_decode(it->get_ref<const std::string&>().c_str(), &length);
  GError* error = nullptr;
  static const gchar kEmpty[] = "";
  const gchar* bytes = data != nullptr ? reinterpret_cast<const gchar*>(data) : kEmpty;
  const gboolean ok = g_file_set_contents_full(path.c_str(), bytes, static_cast<gssize>(length),
                                               G_FILE_SET_CONTENTS_CONSISTENT, 0666, &error);
  g_free(data);
  if (!ok) {
    FacilityReply refused = facility_refusal(error->message);
    g_error_free(error);
    return refused;
  }
  return facility_value("null");
}

}  // namespace

void register_whole_file_facilities(FacilityTable& table, const FileScope& scope, fs::path data_dir) {
  table.add("read_file", [&scope, data_dir](const nlohmann::json& args, Respond respond) {
    respond(read_file(args, scope, data_dir));
  });
  table.add("write_file", [&scope, data_dir](const nlohmann::json& args, Respond respond) {
    respond(write_file(args, scope, data_dir));
  });
}

}  // namespace corvilex::host
