/*
 * Uses a file lock to decide whether this process serves the data folder or passes its arguments
 * on. The lock's holder listens on a Unix socket and turns each connection into one callback. A
 * process that finds the lock taken derives the same socket path, sends one JSON object and
 * closes. The lock alone settles ownership, so its holder may delete a leftover socket file.
 */
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

namespace corvilex::host {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;

// The socket lives beside the lock in the private data folder; a path too long
// for a Unix socket address falls back to the user's runtime folder.
fs::path socket_path_for(const fs::path& data_dir) {
  fs::path p = data_dir / "instance.sock";
  // Strictly less, to leave room for the terminating zero: with Linux's 108-byte sun_path, a path
  // of 107 bytes stays and one of 108 falls back.
  if (p.native().size() < sizeof(sockaddr_un{}.sun_path)) return p;
  const std::size_t h = std::hash<std::string>{}(data_dir.native());
  char name[64];
  std::snprintf(name, sizeof name, "corvilex-%016zx.sock", h);
  return fs::path(g_get_user_runtime_dir()) / name;
}

class Owner final : public SingleInstance {
 public:
  Owner(int lock_fd, fs::path socket_path) : lock_fd_(lock_fd), socket_path_(std::move(socket_path)) {}
  ~Owner() override {
    if (service_ != nullptr) {
      g_socket_service_stop(service_);
      g_object_unref(service_);
    }
    // The socket file goes before the lock is released. In the other order, a new copy could take
    // the lock and bind its socket, only to have it deleted here.
    std::error_code ec;
    fs::remove(socket_path_, ec);
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

  // Call only with the lock held, since it removes whatever lies at the socket path. After a
  // failure the destructor still frees the service.
  Status listen() {
    std::error_code ec;
    fs::remove(socket_path_, ec);  // left by a copy that ended abnormally
    service_ = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(socket_path_.c_str());
    GError* error = nullptr;
    const gboolean ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!ok) {
      std::string msg = error->message;
      g_error_free(error);
      return fail(ErrorKind::Io, socket_path_.string() + ": " + msg);
    }
    ::chmod(socket_path_.c_str(), 0600);
    // The handler gets a plain pointer to this object, so the destructor stops the service first.
    g_signal_connect(service_, "incoming", G_CALLBACK(&Owner::on_incoming), this);
    g_socket_service_start(service_);
    return {};
  }

  void set_on_second_instance(SecondInstanceCallback callback) override { callback_ = std::move(callback); }

 private:
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self_ptr) {
    auto* self = static_cast<Owner*>(self_ptr);
    // A copy that connects but sends nothing must not hold up the window.
    g_socket_set_timeout(g_socket_connection_get_socket(connection), 2);
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    std::string message;
    char buffer[4096];
    // The sender's close ends the message with a read of 0; a timeout ends it with -1. The size is
    // checked before each read, so a message may pass the limit by up to 4095 bytes.
    while (message.size() < kMaxMessage) {
      const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
      if (n <= 0) break;
      message.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<std::string> args;
    std::string cwd;
    // With exceptions turned off, bad JSON gives a value that is not an object, and the callback
    // still runs with empty arguments and folder.
    const auto json = nlohmann::json::parse(message, nullptr, false);
    if (json.is_object()) {
      if (auto it = json.find("args"); it != json.end() && it->is_array()) {
        for (const auto& a : *it) {
          if (a.is_string()) args.push_back(a.get<std::string>());
        }
      }
      if (auto it = json.find("cwd"); it != json.end() && it->is_string()) cwd = it->get<std::string>();
    }
    if (self->callback_) self->callback_(std::move(args), std::move(cwd));
    return TRUE;
  }

  int lock_fd_;
  fs::path socket_path_;
  GSocketService* service_ = nullptr;
  SecondInstanceCallback callback_;
};

// Sends the hand-off message; waits a little for a copy that holds the lock
// but is not listening yet.
bool hand_off(const fs::path& socket_path, const std::string& message) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  // 100 attempts with 50 ms between them give a starting owner about 5 seconds to listen.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      std::size_t sent = 0;
      while (sent < message.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process. A send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(fd);
      return sent == message.size();
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

Result<InstanceClaim> claim_single_instance(const fs::path& data_dir, const std::vector<std::string>& args,
                                            const std::string& working_folder) {
  const fs::path lock_path = data_dir / "instance.lock";
  // Close-on-exec keeps a launched program from inheriting the descriptor and holding the lock
  // after this process ends.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(ErrorKind::Io, lock_path.string() + ": " + std::strerror(errno));
  const fs::path socket_path = socket_path_for(data_dir);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    auto owner = std::make_unique<Owner>(fd, socket_path);
    // On failure the owner is destroyed on return, which also releases the lock.
    if (auto st = owner->listen(); !st) return std::unexpected(st.error());
    return InstanceClaim{std::move(owner)};
  }
  // Saved first because close may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (err != EWOULDBLOCK) return fail(ErrorKind::Io, lock_path.string() + ": " + std::strerror(err));
  const nlohmann::json message = {{"args", args}, {"cwd", working_folder}};
  // Arguments need not be valid UTF-8; the replace handler substitutes bad bytes where dump would
  // otherwise throw.
  if (!hand_off(socket_path, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
    return fail(ErrorKind::Io, "실행 중인 Corvilex 에 연결하지 못했습니다: " + socket_path.string());
  }
  return InstanceClaim{};
}

}  // namespace corvilex::host
