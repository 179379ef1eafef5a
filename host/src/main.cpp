#include "startup.hpp"

int main(int argc, char** argv) {
  corvilex::host::StartupHooks hooks;
  return corvilex::host::start_application(argc, argv, std::move(hooks));
}
