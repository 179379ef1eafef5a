/*
 * Hands out the version text held in the build settings.
 */
#include "app_info.hpp"

#include "corvilex/build_settings.hpp"

namespace corvilex::host {

std::string_view version_text() { return build::kVersionText; }

}  // namespace corvilex::host
