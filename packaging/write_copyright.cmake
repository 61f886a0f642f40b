# Run at install time: writes share/doc/pelmarino/copyright from copyright.in
# and the game font's licence (fetched with the font by scripts/setup), and
# installs it. Expects PELMARINO_OFL, PELMARINO_COPYRIGHT_IN and PELMARINO_WORK.
if(NOT EXISTS "${PELMARINO_OFL}")
  message(FATAL_ERROR "${PELMARINO_OFL} is missing: scripts/setup fetches it with the game font")
endif()
file(READ "${PELMARINO_OFL}" licence)
string(REGEX MATCH "^Copyright ([^\n]*)" first_line "${licence}")
set(FONT_COPYRIGHT "${CMAKE_MATCH_1}")
# A licence text in the copyright format: every line indented, blank lines as " .".
string(STRIP "${licence}" licence)
string(REPLACE "\n" "\n " licence " ${licence}")
string(REGEX REPLACE "[ \t]+\n" "\n" licence "${licence}")
string(REPLACE "\n\n" "\n .\n" licence "${licence}")
string(REPLACE "\n\n" "\n .\n" licence "${licence}")
set(FONT_LICENCE "${licence}")
configure_file("${PELMARINO_COPYRIGHT_IN}" "${PELMARINO_WORK}/copyright" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/doc/pelmarino" TYPE FILE
     FILES "${PELMARINO_WORK}/copyright")
