// The fixed description of the program that the shell needs before it opens
// anything: identity, the one window, the content security policy and the
// embedded UI files. Built once at start and never changed.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_files.hpp"

namespace corvilex::host {

struct WindowConfig {
  std::string label;        // "main"
  std::string title;
  int width = 0;            // restored size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool maximized = false;   // opens maximized; width x height is its restored size
  bool centered = false;
  bool resizable = true;
  bool decorations = true;
};

struct AppContext {
  std::string product_name;       // "Corvilex"
  std::string version;            // "2.2.0"
  std::string identifier;         // the application id; also names the data folder
  std::string scheme;             // URI scheme of the application's own origin
  std::string origin;             // scheme://host, without a trailing slash
  WindowConfig window;
  std::string content_security_policy;
  std::span<const EmbeddedFile> files;
};

// Builds the context. Large only through the file table; cannot fail.
AppContext app_context();

// The policy: exactly five directives in this order, script-src carrying the
// given script hashes.
std::string build_content_security_policy(std::span<const std::string_view> script_hashes);

}  // namespace corvilex::host
