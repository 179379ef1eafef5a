// The desktop shell: one native window with the web view, the custom URI
// scheme serving the embedded UI under the content security policy, the
// command bridge, the close-request event, and the facility bridge that
// answers the page from the table of facilities (shell/facilities.hpp: dialogs,
// whole-file read and write, window destroy). The only place that knows GTK
// and WebKit; everything else talks to this interface.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvilex/error.hpp"
#include "shell/app_context.hpp"
#include "shell/command_bridge.hpp"

namespace corvilex::host {

// Runs once on the main thread after the window exists and before any command
// is served. Returns an error text only for a failure that must end the program.
using SetupStep = std::function<std::optional<std::string>()>;

struct ShellOptions {
  // The data folder: the web view keeps its storage (localStorage) below it,
  // and the page may never read or write inside it. Empty when unknown: the
  // web view's storage then lasts only as long as the process.
  std::filesystem::path data_dir;
  // Lets WebKitWebDriver drive the window. Only the explicit test option sets it.
  bool automation = false;
  // When the process started, for the start-up time in the log.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

class Shell {
 public:
  virtual ~Shell() = default;
  // The handler every named command from the page goes to (on the command
  // thread, one at a time, in the order of the calls; see command_bridge.hpp).
  virtual void set_command_handler(CommandHandler handler) = 0;
  // The one-time setup step.
  virtual void set_setup_step(SetupStep step) = 0;
  // Brings the window forward: unminimize, then focus. Nothing before it exists.
  virtual void bring_forward() = 0;
  // Creates the window `main` (which starts loading the UI), runs the setup
  // step, then serves until the window is closed. Returns the exit status.
  virtual int run() = 0;
};

// Initialises the toolkit (fails without a display) and prepares the shell.
Result<std::unique_ptr<Shell>> create_shell(AppContext context, ShellOptions options);

}  // namespace corvilex::host
