/*
 * Keeps the commands by name and carries one call from its argument text to a reply. Framed
 * commands work in two stages: a prepare step reads the arguments without the platform lock and
 * yields a body, then run_locked takes the lock, checks the session and runs that body. Raw
 * commands skip this frame and get the call and the state slot directly. Refusals are plain
 * strings, while failures from the locked stage go out through reply_error or reply. The handler
 * made at the end also rewords argument refusals for the page.
 */
#include "dispatch/table.hpp"

#include <exception>

#include "corvilex/accounts/auth.hpp"
#include "corvilex/log.hpp"

namespace corvilex::host::dispatch {

Status apply_guard(Guard guard, const Session& session) {
  // Starts as a success so that the checks can overwrite it; only its error is used, and the user
  // inside is dropped.
  Result<SessionUser> user = SessionUser{};
  switch (guard) {
    case Guard::None: return {};
    case Guard::SignedIn: user = require_login(session); break;
    case Guard::Admin: user = require_admin(session); break;
    case Guard::Write: user = require_write(session); break;
    case Guard::Delete: user = require_delete(session); break;
    case Guard::AdminWrite:
      user = require_admin(session);
      // Runs only once the admin check has passed, so someone who fails both gets the admin
      // refusal.
      if (user) user = require_write(session);
      break;
    case Guard::AdminDelete:
      user = require_admin(session);
      if (user) user = require_delete(session);
      break;
  }
  if (!user) return std::unexpected(std::move(user.error()));
  return {};
}

void CommandTable::insert(std::string name, Entry entry) {
  // The first registration stays in force; a later one with the same name is only logged and noted
  // in duplicates_.
  if (commands_.contains(name)) {
    log::error("corvilex_lib", "command registered twice: " + name);
    duplicates_.push_back(std::move(name));
    return;
  }
  commands_.emplace(std::move(name), std::move(entry));
}

void CommandTable::add(std::string name, Guard guard, Prepare prepare) {
  insert(std::move(name), Entry{guard, std::move(prepare), nullptr, nullptr});
}

void CommandTable::add(std::string name, Guard guard, Body body) {
  // Wraps the body in a prepare step that ignores the call and hands out a copy, so the stored
  // body serves later calls too.
  add(std::move(name), guard, [body = std::move(body)](const Call&) -> Arg<Body> { return body; });
}

void CommandTable::add_raw(std::string name, RawHandler handler) {
  // Guard::None is only a filler here: invoke returns from the raw branch before any guard is
  // applied.
  insert(std::move(name), Entry{Guard::None, nullptr, std::move(handler), nullptr});
}

void CommandTable::add_text(std::string name, Guard guard, TextPrepare prepare) {
  insert(std::move(name), Entry{guard, nullptr, nullptr, std::move(prepare)});
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, entry] : commands_) out.push_back(name);
  return out;
}

namespace {

// Steps 2 to 5 of the frame. A fault that unwinds out of the body poisons the
// lock (the guard sees the exception leave) and is answered as Internal.
template <class R, class B>
Result<R> run_locked(AppState& state, std::string_view name, Guard guard, const B& body) {
  // The platform is declared inside the try, so it is destroyed during unwinding, before the
  // handler below logs and answers.
  try {
    auto platform = state.lock_platform();
    if (!platform) return std::unexpected(std::move(platform.error()));
    // A session that must change its password may only change it (or leave).
    if (auto due = accounts::check_password_change_due((*platform)->session, name); !due)
      return std::unexpected(std::move(due.error()));
    // Checked while the platform is still held, so the body runs under the same hold as the
    // session checks.
    if (auto allowed = apply_guard(guard, (*platform)->session); !allowed)
      return std::unexpected(std::move(allowed.error()));
    return body(**platform);
  } catch (const std::exception& e) {
    log::error("corvilex_lib", std::string("command failed unexpectedly: ") + e.what());
    return fail(ErrorKind::Internal, kPoisonedLockMessage);
  }
}

}  // namespace

// The order of checks decides which refusal wins: unknown name, unreadable argument text,
// unregistered state, then a bad single argument. All of these are answered before the lock is
// requested, so a malformed call never waits for it.
CommandReply CommandTable::invoke(const StateSlot& slot, std::string_view name, std::string_view args_json) const {
  const auto it = commands_.find(name);
  if (it == commands_.end()) return reply_refusal(command_not_found_text(name));
  const Entry& entry = it->second;

  auto args = Arguments::parse(args_json);
  if (!args) return reply_refusal("invalid args for command `" + std::string(name) + "`: " + args.error());
  const Call call(name, *args);

  if (entry.raw) {
    try {
      return entry.raw(call, slot);
    } catch (const std::exception& e) {
      log::error("corvilex_lib", std::string("command failed unexpectedly: ") + e.what());
      return reply_error(PlatformError{"internal error", ErrorKind::Internal});
    }
  }

  // The application state is the first argument of every framed command.
  AppState* state = slot.try_app_state();
  if (!state) return reply_refusal(state_not_registered_text(name));

  if (entry.text_prepare) {
    Arg<TextBody> body = [&]() -> Arg<TextBody> {
      try {
        return entry.text_prepare(call);
      } catch (const std::exception& e) {
        // An exception does not tell which argument was being read, so "?" stands in for the key.
        return std::unexpected(ArgError{invalid_args_text("?", name, e.what())});
      }
    }();
    if (!body) return reply_refusal(body.error().text);
    auto answer = run_locked<JsonTextAnswer>(*state, name, entry.guard, *body);
    if (!answer) return reply_error(std::move(answer.error()));
    return CommandReply{true, std::move(answer->text)};
  }

  Arg<Body> body = [&]() -> Arg<Body> {
    try {
      return entry.prepare(call);
    } catch (const std::exception& e) {
      return std::unexpected(ArgError{invalid_args_text("?", name, e.what())});
    }
  }();
  if (!body) return reply_refusal(body.error().text);
  return reply(run_locked<Json>(*state, name, entry.guard, *body));
}

CommandReply to_page_words(CommandReply reply) {
  // The prefix includes the opening quote because reply.json is encoded JSON: a refusal string
  // begins with "invalid args, whereas an object begins with a brace.
  if (reply.ok || !reply.json.starts_with("\"invalid args")) return reply;
  // With exceptions turned off, unparsable text gives a discarded value, which fails the is_string
  // test and leaves the reply as it was.
  const Json text = Json::parse(reply.json, nullptr, false);
  if (!text.is_string()) return reply;
  const std::string refusal = text.get<std::string>();
  auto page = page_refusal_text(refusal);
  if (!page) return reply;
  // The page gets the reworded text only, so the full refusal is logged before it is replaced.
  log::warn("corvilex_lib", refusal);
  return reply_refusal(*page);
}

CommandHandler make_command_handler(std::shared_ptr<const StateSlot> slot) {
  // The handler shares ownership of the slot, keeping it alive for as long as the handler exists.
  return [slot = std::move(slot)](std::string_view command, std::string_view args_json) {
    return to_page_words(command_table().invoke(*slot, command, args_json));
  };
}

}  // namespace corvilex::host::dispatch
