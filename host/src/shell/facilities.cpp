/*
 * Keeps a table of named handlers and routes each call to one of them, turning unknown names and
 * thrown exceptions into refusals. The two reply builders carry JSON text, which lets a caller
 * splice it into a larger answer. Nothing here locks, so registration must not overlap with calls.
 */
#include "shell/facilities.hpp"

#include <exception>

#include "corvilex/log.hpp"

namespace corvilex::host {

namespace {

constexpr char kTarget[] = "corvilex_lib::shell";

}  // namespace

// The text is passed on unparsed, so the caller must supply valid JSON such as "null".
FacilityReply facility_value(std::string json) { return FacilityReply{true, std::move(json)}; }

FacilityReply facility_refusal(std::string_view reason) {
  // Replaces invalid UTF-8, which a strict dump would reject by throwing.
  return FacilityReply{false, nlohmann::json(reason).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::string string_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void FacilityTable::add(std::string name, Facility facility) {
  if (facilities_.contains(name)) {
    log::error(kTarget, "shell facility registered twice: " + name);
    duplicates_.push_back(std::move(name));
    return;
  }
  facilities_.emplace(std::move(name), std::move(facility));
}

std::vector<std::string> FacilityTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, facility] : facilities_) out.push_back(name);
  return out;
}

void FacilityTable::invoke(std::string_view name, const nlohmann::json& args, Respond respond) const {
  const auto it = facilities_.find(name);
  if (it == facilities_.end()) {
    respond(facility_refusal("unknown shell facility: " + std::string(name)));
    return;
  }
  try {
    // Passes a copy of respond, because the handler below still needs it after a throw.
    it->second(args, respond);
  } catch (const std::exception& e) {
    // An argument of an unexpected type, say: answered, never left to end the program.
    log::error(kTarget, "shell facility " + std::string(name) + " failed: " + e.what());
    respond(facility_refusal(std::string("shell facility failed: ") + e.what()));
  }
}

}  // namespace corvilex::host
