# Values fixed when the program is built. They live here (and can be overridden
# with -D on the cmake command line), never as literals in the sources; the
# generated header corvilex/build_settings.hpp carries them into the code.
set(CORVILEX_APP_ID "kr.quillstone.corvilex" CACHE STRING "Application identifier (data folder name)")
set(CORVILEX_VERSION_TEXT "2.2.0" CACHE STRING "Version text shown by system_info")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/corvilex/build_settings.hpp @ONLY)
