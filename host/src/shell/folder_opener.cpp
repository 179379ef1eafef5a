#include "shell/folder_opener.hpp"

#include <gio/gio.h>

#include <future>

namespace corvilex::host {

namespace {

using Opened = std::expected<void, std::string>;

struct LaunchCall {
  std::filesystem::path folder;
  std::promise<Opened> done;
};

class DesktopFolderOpener final : public FolderOpener {
 public:
  // The start talks to the desktop (GIO, perhaps D-Bus) and belongs on the
  // thread that owns the main context: run there when this thread may own
  // it, else handed to it and waited for.
  Opened open(const std::filesystem::path& folder) override {
    GMainContext* main = g_main_context_default();
    if (g_main_context_acquire(main)) {
      Opened opened = launch(folder);
      g_main_context_release(main);
      return opened;
    }
    auto* call = new LaunchCall{folder, {}};
    std::future<Opened> result = call->done.get_future();
    g_main_context_invoke(main, &DesktopFolderOpener::launch_on_main, call);
    return result.get();
  }

 private:
  static gboolean launch_on_main(gpointer p) {
    std::unique_ptr<LaunchCall> call(static_cast<LaunchCall*>(p));
    call->done.set_value(launch(call->folder));
    return G_SOURCE_REMOVE;
  }

  static Opened launch(const std::filesystem::path& folder) {
    GFile* file = g_file_new_for_path(folder.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    GError* error = nullptr;
    // Launches the handler registered for directories; the child is not waited for.
    const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (!launched) {
      std::string text = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      return std::unexpected(std::move(text));
    }
    return {};
  }
};

std::unique_ptr<FolderOpener>& opener_slot() {
  static std::unique_ptr<FolderOpener> opener = make_desktop_folder_opener();
  return opener;
}

}  // namespace

std::unique_ptr<FolderOpener> make_desktop_folder_opener() { return std::make_unique<DesktopFolderOpener>(); }

FolderOpener& folder_opener() { return *opener_slot(); }

void set_folder_opener(std::unique_ptr<FolderOpener> opener) {
  opener_slot() = opener ? std::move(opener) : make_desktop_folder_opener();
}

}  // namespace corvilex::host
