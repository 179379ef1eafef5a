// The program's start: single instance, log file, application context, the
// shell with its window, the setup step and the event loop.
#pragma once

#include <string_view>

#include "shell/command_bridge.hpp"
#include "shell/shell.hpp"

namespace corvilex::host {

// What the rest of the host plugs into the start.
struct StartupHooks {
  // Every named command from the page. Empty: every command is refused with
  // the plain text "Command {} not found".
  CommandHandler command_handler;
  // The one-time setup step (data folder, key, database, state...). Empty: none.
  SetupStep setup;
};

// Runs the program until its window is closed; returns the exit status.
// Options: --automation lets WebKitWebDriver drive the window (tests only).
// Other arguments (a file path, for instance) are ignored.
int start_application(int argc, char** argv, StartupHooks hooks = {});

// The shell's refusal of a command no handler knows.
CommandReply command_not_found(std::string_view command);

}  // namespace corvilex::host
