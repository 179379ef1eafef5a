#include "shell/folder_opener.hpp"

#include <gio/gio.h>

namespace corvilex::host {

namespace {

class DesktopFolderOpener final : public FolderOpener {
 public:
  std::expected<void, std::string> open(const std::filesystem::path& folder) override {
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
