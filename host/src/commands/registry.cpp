// The command table of the program: every area registers its own commands from
// its own file (commands/<area>.cpp) through `register_<area>_commands`.
// Adding an area is one line in the list below.
#include "dispatch/table.hpp"

#define CORVILEX_COMMAND_AREAS(AREA) \
  AREA(system)                       \
  AREA(settings)                     \
  AREA(kv)                           \
  AREA(audit)                        \
  AREA(auth)                         \
  AREA(users)                        \
  AREA(banconfig)                    \
  AREA(runs)                         \
  AREA(students)                     \
  AREA(groups)                       \
  AREA(backup)

namespace corvilex::host::commands {

#define CORVILEX_DECLARE_AREA(area) void register_##area##_commands(dispatch::CommandTable& table);
CORVILEX_COMMAND_AREAS(CORVILEX_DECLARE_AREA)
#undef CORVILEX_DECLARE_AREA

}  // namespace corvilex::host::commands

namespace corvilex::host::dispatch {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
#define CORVILEX_REGISTER_AREA(area) commands::register_##area##_commands(t);
    CORVILEX_COMMAND_AREAS(CORVILEX_REGISTER_AREA)
#undef CORVILEX_REGISTER_AREA
    return t;
  }();
  return table;
}

}  // namespace corvilex::host::dispatch
