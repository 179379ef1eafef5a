// The command table and the dispatcher behind the shell's command bridge.
//
// Every command runs the same frame, written once here:
//   1. read the arguments by key (the application state first), refusing the
//      first unreadable one with its plain text;
//   2. take the platform lock;
//   3. apply the command's guard;
//   4. run the body (validate, write, audit, read back);
//   5. release the lock and answer the result as JSON or the error object.
// Each area registers its commands from its own file (commands/<area>.cpp)
// with one `register_<area>_commands` function; commands/registry.cpp lists
// those functions, one line per area.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvilex/platform.hpp"
#include "corvilex/session.hpp"
#include "dispatch/args.hpp"
#include "dispatch/json.hpp"
#include "dispatch/state.hpp"
#include "dispatch/wire.hpp"
#include "shell/command_bridge.hpp"

namespace corvilex::host::dispatch {

// Who may run a command, checked under the lock before the body.
enum class Guard {
  None,         // anyone; the body checks what it needs
  SignedIn,     // a session: Unauthorized "로그인이 필요합니다"
  Admin,        // require_admin
  Write,        // require_write
  Delete,       // require_delete
  AdminWrite,   // require_admin, then require_write
  AdminDelete,  // require_admin, then require_delete
};

// Applies a guard to the session; the session user, or the refusal.
Status apply_guard(Guard guard, const Session& session);

// The part of a command that runs under the platform lock, after the guard.
// Its result is the answer's JSON (null for no result, a number for counts).
using Body = std::function<Result<Json>(Platform&)>;
// Reads a command's arguments and binds them into its body; the first
// unreadable argument ends the call with its refusal.
using Prepare = std::function<Arg<Body>(const Call&)>;
// A body that writes its answer as JSON text itself (dispatch/json_text.hpp),
// for answers too large to build as a tree first (whole lists).
struct JsonTextAnswer {
  std::string text;
};
using TextBody = std::function<Result<JsonTextAnswer>(Platform&)>;
using TextPrepare = std::function<Arg<TextBody>(const Call&)>;
// A command outside the frame: it reaches the registered state (or not) itself.
// Used by system_info (answers even without state) and open_folder (no lock).
using RawHandler = std::function<CommandReply(const Call&, const StateSlot&)>;

class CommandTable {
 public:
  // A command of the usual frame whose arguments `prepare` reads.
  void add(std::string name, Guard guard, Prepare prepare);
  // A command of the usual frame without arguments.
  void add(std::string name, Guard guard, Body body);
  // A command of the usual frame whose body answers JSON text.
  void add_text(std::string name, Guard guard, TextPrepare prepare);
  // A command that runs outside the frame.
  void add_raw(std::string name, RawHandler handler);

  bool contains(std::string_view name) const { return commands_.find(name) != commands_.end(); }
  std::vector<std::string> names() const;
  // Names registered twice (the second registration is ignored); empty in a sound build.
  const std::vector<std::string>& duplicates() const { return duplicates_; }

  // Runs one call. An unknown name (compared byte for byte) is refused with
  // "Command {} not found"; unreadable argument text is refused as plain text.
  CommandReply invoke(const StateSlot& slot, std::string_view name, std::string_view args_json) const;

 private:
  struct Entry {
    Guard guard = Guard::None;
    Prepare prepare;
    RawHandler raw;
    TextPrepare text_prepare;
  };
  void insert(std::string name, Entry entry);
  std::map<std::string, Entry, std::less<>> commands_;
  std::vector<std::string> duplicates_;
};

// The table of every command of the program (see commands/registry.cpp).
const CommandTable& command_table();

// An argument refusal as the page sees it: the English frame goes to the log
// and the reason reaches the page in Korean (page_refusal_text); any other
// reply unchanged.
CommandReply to_page_words(CommandReply reply);

// The dispatcher as the shell's command handler, reading the state from `slot`;
// its refusals in the page's words (to_page_words).
CommandHandler make_command_handler(std::shared_ptr<const StateSlot> slot);

}  // namespace corvilex::host::dispatch
