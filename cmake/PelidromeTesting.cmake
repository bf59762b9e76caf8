# Test registration in one place: every GoogleTest case becomes its own ctest
# entry, with its labels, time-out and environment.
#
#   pelidrome_gtest(<target>
#     [PREFIX <prefix>]              ctest names get this in front
#     [FILTER <gtest filter>]        only these cases ("Layout.*:Program.*")
#     [TIMEOUT <seconds>]
#     [LABELS <label>...]            every case of the target
#     [LABEL_MATCHING <label> <regex>]...  cases whose name matches
#     [SERIAL_MATCHING <regex>]      these cases run with no other test beside
#                                    them (they change what all see, such as
#                                    the Wine prefix's registry)
#     [ENVIRONMENT <VAR=value>...])
#
# Labels in use: gui (a real window, on the display the test main starts),
# pty (pseudo-terminals, a virtual board), timing (sits out the 2-second
# reply time-out), wine (a Windows program under Wine), install (an installed
# tree: cmake --install, the .deb unpacked; tests/install), net (network
# ports over loopback: the virtual board's --listen and ser2net).
#
# The same cases again in the users' locales (C, en_US.UTF-8, ja_JP.UTF-8:
# tools/locales.txt has the set-up generate them), each named
# "<locale>/<case>":
#
#   pelidrome_gtest_in_locales(<target> FILTER <gtest filter>
#     [LOCALES <locale>...]          default: C en_US.UTF-8 ja_JP.UTF-8
#     [other pelidrome_gtest options but PREFIX])
#
# The case runs with LC_ALL and LANG set to the locale and
# PELIDROME_TEST_LOCALE naming it; a GUI test program (tests/support/
# wx_test_loop) fails at once when that locale is not in effect, since an
# ungenerated locale silently falls back to C.
#
# Cross builds run the cases through CMAKE_CROSSCOMPILING_EMULATOR (Wine,
# tools/test-wine.sh), which lists them too.
include(GoogleTest)

function(pelidrome_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;FILTER;TIMEOUT;SERIAL_MATCHING" "LABELS;LABEL_MATCHING;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  set(labels ${arg_LABELS})
  set(discovery_timeout 60)
  if(CMAKE_CROSSCOMPILING)
    list(APPEND labels wine)
    # Listing waits for the shared Wine prefix, which another run may hold.
    set(discovery_timeout 900)
  endif()

  # One list of cases per registration of the target.
  string(MAKE_C_IDENTIFIER "${target}_${arg_PREFIX}" list)
  set(filter)
  if(arg_FILTER)
    set(filter TEST_FILTER "${arg_FILTER}")
  endif()

  # The cases are listed when ctest starts, so a build never needs a display
  # or Wine.
  gtest_discover_tests(${target}
    TEST_PREFIX "${arg_PREFIX}"
    TEST_LIST ${list}_cases
    ${filter}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${discovery_timeout})

  # The properties are set by a script of our own after the listing:
  # gtest_discover_tests flattens lists in PROPERTIES, so an ENVIRONMENT of
  # two variables would lose the second one and everything after it.
  set(script "set(labels [==[${labels}]==])\n")
  string(APPEND script "set(environment [==[${arg_ENVIRONMENT}]==])\n")
  string(APPEND script "foreach(name IN LISTS ${list}_cases)\n")
  string(APPEND script "  set(name_labels \${labels})\n")
  set(pairs ${arg_LABEL_MATCHING})
  list(LENGTH pairs count)
  while(count GREATER 1)
    list(POP_FRONT pairs label regex)
    string(APPEND script "  if(name MATCHES [==[${regex}]==])\n    list(APPEND name_labels ${label})\n  endif()\n")
    math(EXPR count "${count} - 2")
  endwhile()
  if(count EQUAL 1)
    message(FATAL_ERROR "pelidrome_gtest(${target}): LABEL_MATCHING takes label and regex pairs")
  endif()
  if(arg_SERIAL_MATCHING)
    string(APPEND script "  if(name MATCHES [==[${arg_SERIAL_MATCHING}]==])\n")
    string(APPEND script "    set_tests_properties(\"\${name}\" PROPERTIES RUN_SERIAL TRUE)\n  endif()\n")
  endif()
  string(APPEND script "  set_tests_properties(\"\${name}\" PROPERTIES TIMEOUT ${arg_TIMEOUT}\n")
  string(APPEND script "    LABELS \"\${name_labels}\" ENVIRONMENT \"\${environment}\")\n")
  string(APPEND script "endforeach()\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${list}_properties.cmake)
  file(WRITE ${file} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

function(pelidrome_gtest_in_locales target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER" "LOCALES;ENVIRONMENT")
  if(NOT arg_FILTER)
    message(FATAL_ERROR "pelidrome_gtest_in_locales(${target}): FILTER names the cases to run in each locale")
  endif()
  if(NOT arg_LOCALES)
    set(arg_LOCALES C en_US.UTF-8 ja_JP.UTF-8)
  endif()
  foreach(locale IN LISTS arg_LOCALES)
    pelidrome_gtest(${target} PREFIX "${locale}/" FILTER "${arg_FILTER}" ${arg_UNPARSED_ARGUMENTS}
      ENVIRONMENT ${arg_ENVIRONMENT} "LC_ALL=${locale}" "LANG=${locale}" "LANGUAGE=" "PELIDROME_TEST_LOCALE=${locale}")
  endforeach()
endfunction()
