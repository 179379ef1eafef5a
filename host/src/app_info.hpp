#pragma once

#include <string_view>

namespace corvilex::host {

// The program's version text.
std::string_view version_text();

}  // namespace corvilex::host
