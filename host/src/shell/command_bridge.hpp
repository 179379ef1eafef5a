// The contract between the shell's command bridge and the dispatcher.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvilex::host {

// What one command answers. ok: `json` is the result value. Not ok: `json` is
// the error value, either the {"code","message"} object or, for refusals by the
// shell itself (unknown command, unreadable argument, no state), a JSON string.
struct CommandReply {
  bool ok = true;
  std::string json = "null";
};

// Called on the shell's command thread, never the window's, one command at a
// time in the order the page sent them, with the command's name and
// its arguments as one JSON object text.
using CommandHandler = std::function<CommandReply(std::string_view command, std::string_view args_json)>;

}  // namespace corvilex::host
