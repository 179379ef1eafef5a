// What start-up registered for the commands: the AppState, or, when a set-up
// step failed, the start-up error text instead, with the kind of the failing
// step's error when it had one.
//
// Set-up fills the slot once on the main thread before any command is served
// and before the backup thread starts; afterwards it is only read.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corvilex/platform.hpp"

namespace corvilex::host::dispatch {

class StateSlot {
 public:
  void register_app_state(std::shared_ptr<AppState> state) { state_ = std::move(state); }
  void register_startup_error(std::string text, std::optional<ErrorKind> cause = std::nullopt) {
    startup_error_ = std::move(text);
    startup_error_cause_ = cause;
  }

  // The registered AppState, or nullptr.
  AppState* try_app_state() const { return state_.get(); }
  std::shared_ptr<AppState> shared_app_state() const { return state_; }
  // The registered start-up error text, or nothing.
  const std::optional<std::string>& try_startup_error() const { return startup_error_; }
  // The kind of the failing step's error, or nothing.
  std::optional<ErrorKind> startup_error_cause() const { return startup_error_cause_; }

 private:
  std::shared_ptr<AppState> state_;
  std::optional<std::string> startup_error_;
  std::optional<ErrorKind> startup_error_cause_;
};

}  // namespace corvilex::host::dispatch
