# Values fixed when the program is built. They live here (and can be overridden
# with -D on the cmake command line), never as literals in the sources; the
# generated header corvilex/build_settings.hpp carries them into the code.
set(CORVILEX_APP_ID "kr.corvilex.app" CACHE STRING "Application identifier (data folder name)")
set(CORVILEX_VERSION_TEXT "${PROJECT_VERSION}" CACHE STRING "Version text shown by system_info")

# Protection entropy of the database key file: mixed into the machine-bound key
# wrap, so a key file opens only under a build with the same text. 31 bytes of
# lower-case letters, digits and dots.
set(CORVILEX_KEY_ENTROPY "corvilex.dbkey.v2.7m4q9x2t8k3wz" CACHE STRING "Protection entropy text of the database key file")
string(LENGTH "${CORVILEX_KEY_ENTROPY}" _corvilex_entropy_length)
if(NOT _corvilex_entropy_length EQUAL 31 OR NOT CORVILEX_KEY_ENTROPY MATCHES "^[a-z0-9.]+$")
  message(FATAL_ERROR "CORVILEX_KEY_ENTROPY must be 31 characters of a-z, 0-9 and '.'")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/corvilex/build_settings.hpp @ONLY)
