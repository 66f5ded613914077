# Run by CTest when it starts (through the test folder's TEST_INCLUDE_FILES): lists the cases of
# one test executable and registers one CTest test per test suite, so a suite's cases share one
# process. Starting a sanitized Qt process costs far more than most cases do, and a suite's cases
# were written together around one fixture. Suites named in TB_ISOLATED keep one process per case.
#
# Expects: TB_BINARY, TB_OUT (the file to write), TB_ENV (a ;-list), TB_ISOLATED (a ;-list).

if(NOT EXISTS "${TB_BINARY}")
  file(WRITE "${TB_OUT}" "add_test([==[${TB_BINARY}_NOT_BUILT]==] [==[${TB_BINARY}_NOT_BUILT]==])\n")
  return()
endif()
execute_process(COMMAND "${TB_BINARY}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${TB_BINARY} failed (${rc}):\n${listing}\n${listing_err}")
endif()

set(script "")
set(suite "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    # A disabled suite runs only where a test of its own asks for it (a
    # server of its own, say).
    if(suite MATCHES "^DISABLED_")
      set(isolated -1)
      continue()
    endif()
    list(FIND TB_ISOLATED "${suite}" isolated)
    if(isolated EQUAL -1)
      string(APPEND script
        "add_test([==[${suite}]==] [==[${TB_BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES ENVIRONMENT [==[${TB_ENV}]==] TIMEOUT 900)\n")
    endif()
  elseif(line MATCHES "^  ([^ #]+)" AND NOT isolated EQUAL -1)
    set(case "${suite}.${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${case}]==] [==[${TB_BINARY}]==] [==[--gtest_filter=${case}]==])\n"
      "set_tests_properties([==[${case}]==] PROPERTIES ENVIRONMENT [==[${TB_ENV}]==] TIMEOUT 300)\n")
  endif()
endforeach()
file(WRITE "${TB_OUT}" "${script}")
