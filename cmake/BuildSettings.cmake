# Values fixed when the program is built. They live here (and can be overridden
# with -D on the cmake command line), never as literals in the sources; the
# generated header corvilex/build_settings.hpp carries them into the code.
set(CORVILEX_APP_ID "kr.quillstone.corvilex" CACHE STRING "Application identifier (data folder name)")
set(CORVILEX_VERSION_TEXT "2.2.0" CACHE STRING "Version text shown by system_info")

# Protection entropy of the database key file: mixed into the machine-bound key
# wrap, so a key file opens only under a build with the same text. 31 bytes of
# lower-case letters, digits and dots.
set(CORVILEX_KEY_ENTROPY "corvilex.dbkey.v2.7m4q9x2t8k3wz" CACHE STRING "Protection entropy text of the database key file")
string(LENGTH "${CORVILEX_KEY_ENTROPY}" _corvilex_entropy_length)
if(NOT _corvilex_entropy_length EQUAL 31 OR NOT CORVILEX_KEY_ENTROPY MATCHES "^[a-z0-9.]+$")
  message(FATAL_ERROR "CORVILEX_KEY_ENTROPY must be 31 characters of a-z, 0-9 and '.'")
endif()

# Accounts. The default administrator's first password (four digits; the first
# run asks for a new one at once), the context label of support reset codes,
# and the support desk's Ed25519 public key (44 characters of base64). An empty
# key leaves reset codes unavailable; the issuing side's key goes here.
set(CORVILEX_INITIAL_ADMIN_PASSWORD "1234" CACHE STRING "First password of the default administrator")
set(CORVILEX_RESET_CODE_LABEL "corvilex-reset" CACHE STRING "Context label signed into support reset codes")
set(CORVILEX_SUPPORT_KEY_TEXT "" CACHE STRING "Support desk Ed25519 public key, base64")
if(NOT CORVILEX_INITIAL_ADMIN_PASSWORD MATCHES "^[0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "CORVILEX_INITIAL_ADMIN_PASSWORD must be four decimal digits")
endif()
string(LENGTH "${CORVILEX_RESET_CODE_LABEL}" _corvilex_label_length)
if(NOT _corvilex_label_length EQUAL 14 OR NOT CORVILEX_RESET_CODE_LABEL MATCHES "^[a-z]+-[a-z]+$")
  message(FATAL_ERROR "CORVILEX_RESET_CODE_LABEL must be 14 characters: lower-case letters and one hyphen")
endif()
if(NOT CORVILEX_SUPPORT_KEY_TEXT MATCHES "^[A-Za-z0-9+/=_ -]*$")
  message(FATAL_ERROR "CORVILEX_SUPPORT_KEY_TEXT must be base64 text")
endif()

# The browser preview of the interface (no host) accepts a support reset code
# whose signature is this fixed text: four upper-case letters.
set(CORVILEX_PREVIEW_RESET_SIGNATURE "QKVT" CACHE STRING "Signature of support reset codes in the browser preview")
if(NOT CORVILEX_PREVIEW_RESET_SIGNATURE MATCHES "^[A-Z][A-Z][A-Z][A-Z]$")
  message(FATAL_ERROR "CORVILEX_PREVIEW_RESET_SIGNATURE must be four upper-case letters")
endif()

# Development builds only: the window shows the Vite dev server at this
# address (e.g. http://127.0.0.1:5173) instead of the embedded files. Empty in
# every build that is handed out.
set(CORVILEX_DEV_SERVER_URL "" CACHE STRING "Vite dev server shown by development builds (empty: embedded UI)")
if(NOT CORVILEX_DEV_SERVER_URL STREQUAL "" AND NOT CORVILEX_DEV_SERVER_URL MATCHES "^http://(127\\.0\\.0\\.1|localhost):[0-9]+$")
  message(FATAL_ERROR "CORVILEX_DEV_SERVER_URL must be a loopback address such as http://127.0.0.1:5173")
endif()

# The support desk's contact shown by the interface (sign-in page, start-up
# error, support information): messenger number, office telephone, e-mail.
set(CORVILEX_SUPPORT_PHONE "010-0000-0000" CACHE STRING "Support desk messenger (KakaoTalk/SMS) number")
set(CORVILEX_SUPPORT_TEL "02-0000-0000" CACHE STRING "Support desk office telephone number")
set(CORVILEX_SUPPORT_MAIL "help@corvilex.invalid" CACHE STRING "Support desk e-mail address")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/corvilex/build_settings.hpp @ONLY)
