#include <memory>

#include "corvilex/build_settings.hpp"
#include "dispatch/state.hpp"
#include "dispatch/table.hpp"
#include "setup.hpp"
#include "shell/data_folder.hpp"
#include "startup.hpp"

int main(int argc, char** argv) {
  using namespace corvilex::host;
  // What set-up registers (AppState or the start-up error) and the commands read.
  auto slot = std::make_shared<dispatch::StateSlot>();
  StartupHooks hooks;
  hooks.command_handler = dispatch::make_command_handler(slot);
  hooks.setup = [slot] { return setup_platform(resolve_data_folder(corvilex::build::kAppId), *slot); };
  return start_application(argc, argv, std::move(hooks));
}
