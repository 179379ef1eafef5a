// The JSON type of the command interface. Records keep the order in which
// their writers add keys, so the page sees them in their documented order.
#pragma once

#include <nlohmann/json.hpp>

namespace corvilex::host::dispatch {

using Json = nlohmann::ordered_json;

}  // namespace corvilex::host::dispatch
