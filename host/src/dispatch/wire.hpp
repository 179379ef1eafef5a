// The wire form of answers: results as JSON, failures as the {code, message}
// error object of a PlatformError or, for refusals before any body runs, as a
// plain JSON string.
#pragma once

#include <string_view>

#include "corvilex/error.hpp"
#include "dispatch/json.hpp"
#include "shell/command_bridge.hpp"

namespace corvilex::host::dispatch {

// {"code": <kind name>, "message": <text>}, keys in that order.
Json platform_error_to_json(PlatformError error);

// Success with the JSON text of `value`.
CommandReply reply_value(const Json& value);
// Failure with the error object.
CommandReply reply_error(PlatformError error);
// Failure with a plain JSON string (argument refusals, unknown command, no state).
CommandReply reply_refusal(std::string_view text);

// The outcome of a body as one answer.
CommandReply reply(Result<Json> outcome);

// The refusal text for a command name that is not in the table.
std::string command_not_found_text(std::string_view command);
// The refusal text for a command that needs the application state when start-up registered none.
std::string state_not_registered_text(std::string_view command);

}  // namespace corvilex::host::dispatch
