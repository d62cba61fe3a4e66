# Build helpers shared by every folder.

if(PLAKORIS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(PLAKORIS_TSAN)
    if(PLAKORIS_SANITIZE)
        message(FATAL_ERROR "PLAKORIS_TSAN and PLAKORIS_SANITIZE exclude each other")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(PLAKORIS_RTSAN)
    if(PLAKORIS_SANITIZE OR PLAKORIS_TSAN)
        message(FATAL_ERROR "PLAKORIS_RTSAN excludes the other sanitizers")
    endif()
    # Functions marked PLAKORIS_NONBLOCKING (foundation/RealtimeContext.h) run in a real-time
    # context checked at run time; the compiler's static check of what they call is left
    # off, as the toolkit's functions carry no marks.
    # Delayed template parsing: the toolkit's 7.0.5 headers hold a template constructor
    # (AudioPluginInstance from a layout array) that clang 19 and later reject unused.
    add_compile_options(-fsanitize=realtime -fno-omit-frame-pointer -Wno-function-effects -fdelayed-template-parsing)
    add_compile_definitions(PLAKORIS_REALTIME_SANITIZER=1)
    add_link_options(-fsanitize=realtime)
endif()

if(PLAKORIS_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "PLAKORIS_FUZZ needs clang")
    endif()
    # Coverage feedback for everything; only the fuzz targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# plakoris_subsystem(<name> USES <subsystem>... [LIBS <other>...])
# Declares the static library of one subsystem folder: every .cpp below it,
# linked to JUCE and to the subsystems it is allowed to use.
function(plakoris_subsystem name)
    cmake_parse_arguments(ARG "" "" "USES;LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    # Main.cpp holds an executable's entry point, never part of the library.
    list(FILTER sources EXCLUDE REGEX "/Main\\.cpp$")
    add_library(plakoris_${name} STATIC ${sources})
    target_include_directories(plakoris_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(plakoris_${name} PUBLIC plakoris_juce)
    foreach(dep IN LISTS ARG_USES)
        target_link_libraries(plakoris_${name} PUBLIC plakoris_${dep})
    endforeach()
    if(ARG_LIBS)
        target_link_libraries(plakoris_${name} PUBLIC ${ARG_LIBS})
    endif()
    target_compile_options(plakoris_${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# plakoris_discover_tests(<target> <gtest filter> <property> <value>...)
# Registers the tests of a GoogleTest program that the filter (empty: all) selects.
function(plakoris_discover_tests target filter)
    if(filter)
        set(selection TEST_FILTER "${filter}")
    else()
        set(selection "")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        ${selection}
        PROPERTIES ${ARGN})
endfunction()

# plakoris_discover_suites(<target> <gtest filter> <property> <value>...)
# Registers the tests of a GoogleTest program that the filter (empty: all) selects as
# one test per suite (cmake/PlakorisSuiteTests.cmake), listed when ctest runs.
function(plakoris_discover_suites target filter)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(plakoris_program \"$<TARGET_FILE:${target}>\")
set(plakoris_filter \"${filter}\")
set(plakoris_workdir \"${CMAKE_CURRENT_BINARY_DIR}\")
set(plakoris_properties \"${ARGN}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/PlakorisSuiteTests.cmake\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# plakoris_tests(<folder> LIBS <target>... [LABELS <label>...] [SERIAL]
#                [LOCK <resource> LOCKED <gtest filter>]
#                [OWN_DISPLAY <gtest filter>])
# One GoogleTest executable per tests/<folder>, from every .cpp in it but
# those under fixtures/ (programs the tests start, built on their own),
# registered with CTest as one test per GoogleTest suite, but for the tests
# LOCKED and OWN_DISPLAY name, which are a CTest test each; with SERIAL no
# other test runs beside them; the tests LOCKED names hold the LOCK resource,
# so none of them runs beside another test holding it. The tests OWN_DISPLAY names run on a virtual
# display of their own (no window of another test program can take their
# keyboard focus, which closes an open menu); they may not be LOCKED too.
# Programs labelled "tsan" race threads on
# purpose; the ThreadSanitizer flavour builds and registers only those. The
# RealtimeSanitizer flavour likewise builds only the programs labelled "rtsan".
function(plakoris_tests folder)
    cmake_parse_arguments(ARG "SERIAL" "LOCK;LOCKED;OWN_DISPLAY" "LIBS;LABELS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    list(FILTER sources EXCLUDE REGEX "/fixtures/")
    set(target test_${folder})
    add_executable(${target} ${sources})
    if("rtsan" IN_LIST ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY PLAKORIS_RTSAN_TESTS ${target})
    endif()
    if("tsan" IN_LIST ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY PLAKORIS_TSAN_TESTS ${target})
    endif()
    if((PLAKORIS_TSAN AND NOT "tsan" IN_LIST ARG_LABELS) OR (PLAKORIS_RTSAN AND NOT "rtsan" IN_LIST ARG_LABELS))
        # Defined (folders may add to it) but neither built nor registered.
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        target_link_libraries(${target} PRIVATE plakoris_testmain ${ARG_LIBS})
        return()
    endif()
    target_link_libraries(${target} PRIVATE plakoris_testmain ${ARG_LIBS})
    set(properties LABELS "${folder}" TIMEOUT 600 RUN_SERIAL ${ARG_SERIAL})
    # Each group of tests is discovered with its own filter and properties; the plain
    # group is what no other group names.
    set(others "")
    if(ARG_LOCK)
        plakoris_discover_tests(${target} "${ARG_LOCKED}" ${properties} RESOURCE_LOCK "${ARG_LOCK}")
        list(APPEND others "${ARG_LOCKED}")
    endif()
    if(ARG_OWN_DISPLAY)
        plakoris_discover_tests(${target} "${ARG_OWN_DISPLAY}" ${properties} ENVIRONMENT "PLAKORIS_OWN_DISPLAY=1")
        list(APPEND others "${ARG_OWN_DISPLAY}")
    endif()
    list(JOIN others ":" others)
    if(others)
        set(others "-${others}")
    endif()
    # The rest, the most of every program, in one process per suite; the groups above keep
    # a process per test.
    plakoris_discover_suites(${target} "${others}" ${properties})
    # The further labels go on the folder: a list handed on with the discovered tests'
    # properties would be split into properties of its own.
    if(ARG_LABELS)
        set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
    endif()
endfunction()

# plakoris_benchmark(<name> SOURCES <file>... LIBS <target>...)
function(plakoris_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    target_compile_options(bench_${name} PRIVATE -O2)
    set_property(GLOBAL APPEND PROPERTY PLAKORIS_BENCHMARKS bench_${name})
endfunction()

# plakoris_fuzzer(<name> SOURCES <file>... LIBS <target>...)
function(plakoris_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(fuzz_${name} ${ARG_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY PLAKORIS_FUZZERS fuzz_${name})
endfunction()
