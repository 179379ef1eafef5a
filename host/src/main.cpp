#include <cstdio>
#include <string>

#include "app_info.hpp"

int main() {
  std::printf("Corvilex %s\n", std::string(corvilex::host::version_text()).c_str());
  return 0;
}
