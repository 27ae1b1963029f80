# Every example that README.md and test.sh give of running some tests runs
# at least one: each test program line with a --gtest_filter is run on this
# build, and each "./test.sh -R PATTERN" is listed by ctest -N here (NAME, the
# placeholder of the usage line, is no example).
#   cmake -DSOURCE=<source folder> -DBUILD=<build folder> -DCTEST=<ctest> -P CheckTestExamples.cmake
file(READ ${SOURCE}/README.md readme)
file(READ ${SOURCE}/test.sh script)
set(texts "${readme}\n${script}")

string(REGEX MATCHALL "build/debug/tests/[a-z_]+ --gtest_filter='[^']*'" runs "${texts}")
if(NOT runs)
    message(FATAL_ERROR "README.md gives no test program example")
endif()
foreach(run IN LISTS runs)
    string(REGEX MATCH "build/debug/(tests/[a-z_]+) --gtest_filter='([^']*)'" _ "${run}")
    set(program ${CMAKE_MATCH_1})
    set(filter ${CMAKE_MATCH_2})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
                            LSAN_OPTIONS=suppressions=${SOURCE}/tests/lsan.supp
                            ${BUILD}/${program} --gtest_filter=${filter}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the example `${run}` fails:\n${out}${err}")
    endif()
    # The last line of the run: "[==========] N tests from M test suites ran."
    if(NOT out MATCHES "\\[==========\\] ([0-9]+) tests? from [^\n]* ran" OR CMAKE_MATCH_1 EQUAL 0)
        message(FATAL_ERROR "the example `${run}` runs no test")
    endif()
    message(STATUS "`${run}`: ${CMAKE_MATCH_1} tests")
endforeach()

string(REGEX MATCHALL "\\./test\\.sh -R [^ \n`']+" selections "${texts}")
foreach(selection IN LISTS selections)
    string(REGEX REPLACE "^\\./test\\.sh -R " "" pattern "${selection}")
    if(pattern STREQUAL "NAME")
        continue()
    endif()
    execute_process(COMMAND ${CTEST} -N -R ${pattern} WORKING_DIRECTORY ${BUILD}
                    OUTPUT_VARIABLE out RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT out MATCHES "Total Tests: ([0-9]+)" OR CMAKE_MATCH_1 EQUAL 0)
        message(FATAL_ERROR "the example `${selection}` selects no test")
    endif()
    message(STATUS "`${selection}`: ${CMAKE_MATCH_1} tests")
endforeach()
