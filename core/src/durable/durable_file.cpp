/*
 * Creates, fills, flushes and replaces files and folders that just their owner may use. File holds
 * one descriptor, with -1 meaning none, and passes it on by move. A replacement runs in a fixed
 * order: write the temporary file, fsync it, close it, rename it over the target, then sync the
 * folder that holds the name. System call failures come back as Io errors built from errno.
 */
#include "corvilex/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace corvilex::durable {

namespace fs = std::filesystem;

namespace {

std::unexpected<PlatformError> io_failure(int err) {
  return std::unexpected(error_from_io(std::error_code(err, std::generic_category())));
}

// Opens, fsyncs and closes; the open's flags say what kind of entry it is.
Status sync_path(const fs::path& path, int flags) {
  File file(::open(path.c_str(), flags | O_CLOEXEC));
  if (!file.is_open()) return io_failure(errno);
  return file.sync();
}

}  // namespace

// ---- File ----

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Status File::write_all(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  // write() may take fewer bytes than asked: of 10 bytes, a first call that takes 4 leaves done at
  // 4 and the next offers the remaining 6. Empty input makes no call and succeeds.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_failure(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Status File::write_all(std::string_view bytes) {
  return write_all(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Status File::sync() {
  if (::fsync(fd_) != 0) return io_failure(errno);
  return {};
}

Status File::close() {
  // The descriptor is given up before the call, so even after a failed close the destructor does
  // not close the same number again.
  if (::close(std::exchange(fd_, -1)) != 0) return io_failure(errno);
  return {};
}

// ---- files ----

Result<File> create_private_file(const fs::path& path) {
  // O_EXCL makes an existing entry of that name, even a symbolic link, fail with EEXIST instead of
  // being opened.
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!file.is_open()) return io_failure(errno);
  return file;
}

Status write_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!file.is_open()) return io_failure(errno);
  // The mode given to open() applies only to a file it creates.
  if (::fchmod(file.descriptor(), 0600) != 0) return io_failure(errno);
  if (auto written = file.write_all(bytes); !written) return written;
  // The flush precedes the close and the caller's rename, so the new name is not given to content
  // still waiting to be written.
  if (auto synced = file.sync(); !synced) return synced;
  return file.close();
}

Status replace_private_file(const fs::path& path, const fs::path& temp_path, std::span<const std::uint8_t> bytes) {
  // A partial temporary file is of no use; the next attempt writes it anew.
  // Only a regular file of that name is removed, never what a link points to.
  auto drop_temp = [&] {
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(temp_path, ignored))) fs::remove(temp_path, ignored);
  };
  if (auto written = write_private_file(temp_path, bytes); !written) {
    drop_temp();
    return written;
  }
  std::error_code ec;
  fs::rename(temp_path, path, ec);
  if (ec) {
    drop_temp();
    return std::unexpected(error_from_io(ec));
  }
  (void)sync_folder(path.has_parent_path() ? path.parent_path() : fs::path("."));
  return {};
}

Status sync_file(const fs::path& file) { return sync_path(file, O_WRONLY); }

Status sync_folder(const fs::path& folder) { return sync_path(folder, O_RDONLY | O_DIRECTORY); }

// ---- folders ----

Status create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  const auto st = fs::status(dir, ec);
  if (!ec && fs::is_directory(st)) return {};
  // The root is its own parent and is left out here. For "a/b/c" the missing parents "a" and "a/b"
  // get default permissions, and mkdir below gives 0700 to "c".
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    fs::create_directories(dir.parent_path(), ec);
    if (ec) return std::unexpected(error_from_io(ec));
  }
  // EEXIST is accepted because another process may create the folder after the status check; the
  // next test rejects an entry that is no folder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return io_failure(errno);
  if (!fs::is_directory(dir, ec)) {
    return std::unexpected(error_from_io(ec ? ec : std::make_error_code(std::errc::not_a_directory)));
  }
  return {};
}

Status make_private_folder(const fs::path& dir) {
  if (auto made = create_private_dirs(dir); !made) return made;
  std::error_code ec;
  // create_private_dirs leaves the mode of an existing folder alone, so it is set here for both
  // cases.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return std::unexpected(error_from_io(ec));
  return {};
}

}  // namespace corvilex::durable
