# The package's documents in /usr/share/doc/orvane: the copyright notice (res/copyright, the
# terms of LICENSE in Debian's machine-readable form) and the changelog (res/changelog, in
# Debian's changelog form), compressed at build time as Debian keeps it.
#
# The project's version is written once, in project() of the top CMakeLists.txt. The
# changelog's top entry and the metainfo's newest release repeat it because their formats
# want it there, so this step compares them, and the copyright notice with LICENSE, every
# time CMake configures (also after any of those files changes): a build or a package can
# then never carry a copy that drifted.

set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
set(metainfo ${CMAKE_CURRENT_SOURCE_DIR}/org.orvane.orvane.metainfo.xml)
set(copyright ${CMAKE_CURRENT_SOURCE_DIR}/copyright)
set(license ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${changelog} ${metainfo} ${copyright} ${license})

function(orvane_release_mismatch what)
  message(FATAL_ERROR "${what}\nThe version is project(orvane VERSION ...) in CMakeLists.txt; "
                      "a release adds its entry on top of res/changelog and its <release> on top "
                      "of the metainfo's <releases>, with the same date.")
endfunction()

# "orvane (1.0.10) bookworm; urgency=medium" and its trailer
# " -- Name <address>  Thu, 24 Dec 2026 12:00:00 +0000".
file(STRINGS ${changelog} entry_lines REGEX "^(orvane \\(| -- )")
list(GET entry_lines 0 entry_head)
list(GET entry_lines 1 entry_trailer)
if(NOT entry_head MATCHES "^orvane \\(([^)]+)\\) [a-z-]+; urgency=[a-z]+$")
  orvane_release_mismatch("res/changelog: the top line '${entry_head}' is no changelog entry.")
endif()
set(changelog_version ${CMAKE_MATCH_1})
if(NOT changelog_version STREQUAL PROJECT_VERSION)
  orvane_release_mismatch("res/changelog: its top entry is version ${changelog_version}, "
                          "the project is ${PROJECT_VERSION}.")
endif()
if(NOT entry_trailer MATCHES
   "^ -- [^<]+ <[^>]+>  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  orvane_release_mismatch("res/changelog: the trailer '${entry_trailer}' has no date.")
endif()
set(day ${CMAKE_MATCH_1})
set(month_name ${CMAKE_MATCH_2})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${month_name} month)
if(month EQUAL -1)
  orvane_release_mismatch("res/changelog: no month '${month_name}'.")
endif()
# As the metainfo writes it: 2026-12-24.
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
if(day LESS 10)
  set(day 0${day})
endif()
set(changelog_date ${year}-${month}-${day})

file(READ ${metainfo} metainfo_text)
if(NOT metainfo_text MATCHES "<release version=\"([^\"]+)\" date=\"([^\"]+)\"")
  orvane_release_mismatch("res/org.orvane.orvane.metainfo.xml: no <release> in <releases>.")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION OR NOT CMAKE_MATCH_2 STREQUAL changelog_date)
  orvane_release_mismatch("res/org.orvane.orvane.metainfo.xml: the newest release is "
                          "${CMAKE_MATCH_1} of ${CMAKE_MATCH_2}; res/changelog's is "
                          "${PROJECT_VERSION} of ${changelog_date}.")
endif()

# The copyright file's holder and licence text are LICENSE's: "Copyright (c) YEAR HOLDER"
# becomes "Copyright: YEAR HOLDER", and the text after it the "License: MIT" field, each line
# indented by one space and an empty line written " .".
file(READ ${license} license_text)
if(NOT license_text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE: no line 'Copyright (c) YEAR HOLDER' before the terms.")
endif()
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" terms "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" terms "\n${terms}")
file(READ ${copyright} copyright_text)
string(FIND "${copyright_text}" "\nCopyright: ${holder}\nLicense: MIT${terms}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "res/copyright: its 'Copyright: ${holder}' and 'License: MIT' text are "
                      "not LICENSE's.")
endif()

# gzip -9n keeps no name or time stamp, so the package is the same from one build to the next.
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${changelog} ${CMAKE_CURRENT_BINARY_DIR}/changelog
  COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/changelog
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(package-docs ALL DEPENDS ${changelog_gz})
# A native package (no Debian revision): its changelog is changelog.gz, not changelog.Debian.gz.
install(FILES ${copyright} ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
