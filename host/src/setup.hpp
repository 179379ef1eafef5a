// The one-time setup step: data folder, database key, database and schema,
// support key, the Platform with the default administrator and the
// installation id, audit pruning, then the AppState for the commands.
//
// A failure before the AppState is registered never stops the program: it is
// logged and registered as the start-up error text instead, which system_info
// reports so that the page shows its start-up error page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "corvilex/error.hpp"
#include "dispatch/state.hpp"

namespace corvilex::host {

struct SetupConfig {
  // The support desk's public key text; empty: no support reset codes.
  std::string support_key_text;
  // The default administrator's first password.
  std::string initial_admin_password;
  // The version text the Platform reports.
  std::string app_version;
  // Whether the automatic-backup thread is started (tests of the sequence leave it off).
  bool start_scheduler = true;
};

// The build's own settings.
SetupConfig build_setup_config();

// Runs the setup sequence once, on the main thread, before any command is
// served, and fills `slot` with the AppState or the start-up error text.
// `data_dir` is the resolved data folder or the reason it could not be
// resolved. Answers an error text only for a failure that must end the program.
std::optional<std::string> setup_platform(const Result<std::filesystem::path>& data_dir, dispatch::StateSlot& slot,
                                          const SetupConfig& config = build_setup_config());

}  // namespace corvilex::host
