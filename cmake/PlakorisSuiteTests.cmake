# Included by ctest (through a directory's TEST_INCLUDE_FILES) before it runs the tests:
# registers one test per GoogleTest suite of a test program, which runs the suite's tests
# that the group's filter selects in one process, one after the other. Starting a test
# process (the loader, the sanitizers' set-up, static data) costs more than most unit tests
# take, and the suite has thousands of tests: one process per suite saves most of those
# starts. Skips and failures are still reported per test in the program's output.
#
# Set by the including file (plakoris_discover_suites in Plakoris.cmake):
#   plakoris_program     the test program
#   plakoris_filter      the group's GoogleTest filter (empty: every test)
#   plakoris_workdir     where the tests run
#   plakoris_properties  the tests' properties: name;value;name;value...

if(NOT EXISTS "${plakoris_program}")
    get_filename_component(missing "${plakoris_program}" NAME)
    add_test("${missing}_NOT_BUILT" "${plakoris_program}")
    return()
endif()

set(list_arguments --gtest_list_tests)
if(plakoris_filter)
    list(APPEND list_arguments "--gtest_filter=${plakoris_filter}")
endif()

execute_process(COMMAND "${plakoris_program}" ${list_arguments}
                WORKING_DIRECTORY "${plakoris_workdir}"
                TIMEOUT 60
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE listing_errors
                RESULT_VARIABLE listed)

if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${plakoris_program} --gtest_list_tests failed (${listed}):\n${listing}\n${listing_errors}")
endif()

# "Suite." on a line of its own, then "  Case" (a parameterised one followed by
# "  # GetParam() = ...") for each of its tests.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")

foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(tests_of_${suite} "")
    elseif(suite AND line MATCHES "^  ([^ #]+)")
        list(APPEND tests_of_${suite} "${suite}.${CMAKE_MATCH_1}")
    endif()
endforeach()

foreach(suite IN LISTS suites)
    if(NOT tests_of_${suite})
        continue()
    endif()

    list(JOIN tests_of_${suite} ":" names)
    add_test("${suite}" "${plakoris_program}" "--gtest_filter=${names}")
    set_tests_properties("${suite}" PROPERTIES ${plakoris_properties} WORKING_DIRECTORY "${plakoris_workdir}")
endforeach()
