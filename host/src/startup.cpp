#include "startup.hpp"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "corvilex/log.hpp"
#include "shell/app_context.hpp"
#include "shell/data_folder.hpp"
#include "shell/single_instance.hpp"
#include "shell/thread.hpp"

namespace corvilex::host {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

int fatal_shell(const std::string& what) {
  std::fprintf(stderr, "Corvilex 셸 실행 실패: %s\n", what.c_str());
  return 1;
}
}  // namespace

CommandReply command_not_found(std::string_view command) {
  return CommandReply{false, nlohmann::json("Command " + std::string(command) + " not found").dump()};
}

int start_application(int argc, char** argv, StartupHooks hooks) {
  ShellOptions options;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--automation") options.automation = true;
    args.emplace_back(a);
  }

  // The application context is built on a thread of its own with a large stack.
  AppContext context;
  auto outcome = run_on_thread_with_stack(kContextStackBytes, [&] { context = app_context(); });
  if (!outcome) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", outcome.error().message.c_str());
    return 101;
  }
  if (*outcome == ThreadOutcome::Failed) {
    std::fprintf(stderr, "the generated application context failed during its creation\n");
    return 101;
  }

  // The data folder. When it cannot be resolved or created the window still
  // opens (the setup step reports the failure); there is then no log file, no
  // single-instance lock and no lasting web storage.
  std::unique_ptr<SingleInstance> instance;
  if (auto dir = resolve_data_folder(context.identifier); dir && ensure_private_folder(*dir)) {
    options.data_dir = *dir;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    auto claim = claim_single_instance(*dir, args, cwd.string());
    if (!claim) return fatal_shell(claim.error().message);
    if (!claim->owner) return 0;  // handed off to the running copy
    instance = std::move(claim->owner);
    if (auto st = log::set_file(log_file_in(*dir)); !st) return fatal_shell(st.error().message);
  }

  auto shell = create_shell(std::move(context), options);
  if (!shell) return fatal_shell(shell.error().message);
  Shell& s = **shell;
  if (instance) {
    instance->set_on_second_instance([&s](std::vector<std::string>, std::string) { s.bring_forward(); });
  }
  if (hooks.command_handler) {
    s.set_command_handler(std::move(hooks.command_handler));
  } else {
    s.set_command_handler([](std::string_view command, std::string_view) { return command_not_found(command); });
  }
  if (hooks.setup) s.set_setup_step(std::move(hooks.setup));
  return s.run();
}

}  // namespace corvilex::host
