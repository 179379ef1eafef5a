// At most one running copy per data folder. The first copy holds a lock file in
// the data folder for its whole life and listens on a Unix socket beside it; a
// later copy finds the lock taken, hands its arguments and working folder over
// the socket and ends. The lock is taken before the socket exists, so a copy
// started in the moment between the two waits for the socket instead of
// starting a second window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvilex/error.hpp"

namespace corvilex::host {

using SecondInstanceCallback = std::function<void(std::vector<std::string> args, std::string working_folder)>;

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Called on the main thread (from the event loop) for every hand-off.
  virtual void set_on_second_instance(SecondInstanceCallback callback) = 0;
};

struct InstanceClaim {
  // The running copy's side; null when this copy handed off and must end.
  std::unique_ptr<SingleInstance> owner;
};

// Takes the lock or hands off to the copy that holds it.
Result<InstanceClaim> claim_single_instance(const std::filesystem::path& data_dir, const std::vector<std::string>& args,
                                            const std::string& working_folder);

}  // namespace corvilex::host
