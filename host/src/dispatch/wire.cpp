/*
 * Turns the outcome of a command into the CommandReply sent back to the page. A body's result
 * enters at reply, which takes either the value path or the error path, while refusals go straight
 * to reply_refusal. Each path dumps compact JSON text with invalid UTF-8 replaced.
 */
#include "dispatch/wire.hpp"


namespace corvilex::host::dispatch {

Json platform_error_to_json(PlatformError error) {
  Json object = Json::object();
  object["code"] = std::string(error_kind_name(error.kind));
  object["message"] = std::move(error.message);
  return object;
}

CommandReply reply_value(const Json& value) {
  try {
    // Invalid UTF-8 from the database is replaced rather than failing the answer.
    return CommandReply{true, value.dump(-1, ' ', false, Json::error_handler_t::replace)};
  } catch (const std::exception& e) {
    // An exception while dumping still has to produce an answer, so it becomes a failure carrying
    // a plain string.
    return reply_refusal(e.what());
  }
}

CommandReply reply_error(PlatformError error) {
  return CommandReply{false, platform_error_to_json(std::move(error)).dump(-1, ' ', false, Json::error_handler_t::replace)};
}

CommandReply reply_refusal(std::string_view text) {
  // Going through Json quotes and escapes the text, so a quote mark in a command name still yields
  // valid JSON.
  return CommandReply{false, Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace)};
}

CommandReply reply(Result<Json> outcome) {
  if (!outcome) return reply_error(std::move(outcome.error()));
  return reply_value(*outcome);
}

std::string command_not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::string state_not_registered_text(std::string_view command) {
  return "state not managed for field `state` on command `" + std::string(command) +
         "`: the application state is not registered";
}

}  // namespace corvilex::host::dispatch
