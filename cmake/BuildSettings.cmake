# Values fixed when the program is built. They live here (and can be overridden
# with -D on the cmake command line), never as literals in the sources; the
# generated header corvilex/build_settings.hpp carries them into the code.
set(CORVILEX_APP_ID "kr.corvilex.app" CACHE STRING "Application identifier (data folder name)")
set(CORVILEX_VERSION_TEXT "${PROJECT_VERSION}" CACHE STRING "Version text shown by system_info")

# Accounts. The default administrator's first password (four digits; the first
# run asks for a new one at once), the context label of support reset codes,
# and the support desk's Ed25519 public key (44 characters of base64). An empty
# key leaves reset codes unavailable; the issuing side's key goes here.
set(CORVILEX_INITIAL_ADMIN_PASSWORD "1234" CACHE STRING "First password of the default administrator")
set(CORVILEX_RESET_CODE_LABEL "corvilex-reset" CACHE STRING "Context label signed into support reset codes")
set(CORVILEX_SUPPORT_KEY_TEXT "" CACHE STRING "Support desk Ed25519 public key, base64")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/corvilex/build_settings.hpp @ONLY)
