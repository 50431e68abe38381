# cmake -DIN=CHANGELOG.md -DOUT=changelog -DPACKAGE=NAME -DMAINTAINER="NAME <MAIL>"
#       -P debian_changelog.cmake
#
# Writes CHANGELOG.md in the form of a Debian changelog, the file a native
# package keeps as /usr/share/doc/PACKAGE/changelog.gz: one entry per
# "## VERSION (YYYY-MM-DD)" heading, its "- " items as "  * " items, their
# continued lines indented to match, and the trailer line with the maintainer
# and the date as RFC 5322 wants it (midnight UTC). Anything before the first
# heading is left out. Fails on a heading of another form or a line that is
# neither an item nor its continuation.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${IN}" lines ENCODING UTF-8)
set(out "")
set(open_entry FALSE)
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    if(NOT line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
      message(FATAL_ERROR "${IN}: a release heading reads \"## VERSION (YYYY-MM-DD)\", not \"${line}\"")
    endif()
    set(version ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 00:00:00 UTC"
      OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${IN}: ${CMAKE_MATCH_2} is not a date")
    endif()
    string(APPEND out "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
    set(open_entry TRUE)
  elseif(NOT open_entry OR line STREQUAL "")
    continue()
  elseif(line MATCHES "^- (.*)$")
    string(APPEND out "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)$")
    string(APPEND out "    ${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${IN}: not an item or its continuation: \"${line}\"")
  endif()
endforeach()
if(NOT open_entry)
  message(FATAL_ERROR "${IN}: no release heading")
endif()
# The last trailer ends the file with one newline.
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${OUT}" "${out}${trailer}")
