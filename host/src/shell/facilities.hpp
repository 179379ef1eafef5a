// The table of the shell's facilities: what the page may ask of the desktop
// through the shell bridge (window.webkit.messageHandlers.corvilexShell),
// each under its name, as the command table holds the host's commands.
//
// A facility reads its arguments from one JSON object and answers once,
// either at once (whole files, the window) or later (a dialog answers when
// the user closes it). Each area registers its facilities from its own file
// with one `register_<area>_facilities` function; the shell's implementation
// builds the table when it starts.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvilex::host {

// What one facility answers. ok: `json` is the result value; not ok: `json`
// is the error value (a JSON string with the reason).
struct FacilityReply {
  bool ok = true;
  std::string json = "null";
};

// The result value `json` (JSON text).
FacilityReply facility_value(std::string json);
// A refusal with a plain reason, as a JSON string.
FacilityReply facility_refusal(std::string_view reason);

// Hands the answer to the page; to be called exactly once.
using Respond = std::function<void(FacilityReply)>;
// One facility: its arguments (a JSON object) and the way to answer.
using Facility = std::function<void(const nlohmann::json& args, Respond respond)>;

class FacilityTable {
 public:
  void add(std::string name, Facility facility);

  bool contains(std::string_view name) const { return facilities_.find(name) != facilities_.end(); }
  std::vector<std::string> names() const;
  // Names registered twice (the second registration is ignored); empty in a sound build.
  const std::vector<std::string>& duplicates() const { return duplicates_; }

  // Runs one call. An unknown name is refused with "unknown shell facility: <name>";
  // a facility that fails unexpectedly is answered with a refusal.
  void invoke(std::string_view name, const nlohmann::json& args, Respond respond) const;

 private:
  std::map<std::string, Facility, std::less<>> facilities_;
  std::vector<std::string> duplicates_;
};

// A string argument, or "" when it is missing or not a string.
std::string string_arg(const nlohmann::json& args, const char* key);

}  // namespace corvilex::host
