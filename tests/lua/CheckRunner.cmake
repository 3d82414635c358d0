# Runs hollin --test-scripts over a folder of cases made to pass, fail and break, and checks what it
# reports: one line per failure naming the file and the case, the counts on the last line and the exit
# status. An empty folder runs nothing and fails too.
execute_process(COMMAND ${HOLLIN} --test-scripts ${CASES} --case-frames 20 --case-seconds 1
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE log)
string(REGEX REPLACE "\n$" "" out "${out}")
string(REGEX MATCH "[^\n]*$" last "${out}")
set(problems "")
if(NOT status EQUAL 1)
    list(APPEND problems "the exit status is ${status}, not 1")
endif()
if(NOT last STREQUAL "7 passed, 7 failed")
    list(APPEND problems "the last line is \"${last}\"")
endif()
set(expected
    "^${CASES}/b_fail.lua: compares: ${CASES}/b_fail.lua:2: expected 2, got 1$"
    "^${CASES}/b_fail.lua: raises a table: \\(error object is a table value\\)$"
    "^${CASES}/c_compile.lua: does not compile: ${CASES}/c_compile.lua:2: "
    "^${CASES}/d_stops.lua: ${CASES}/d_stops.lua:3: attempt to index"
    "^${CASES}/e_wait.lua: waits for ever: still waiting after 20 frames$"
    "^${CASES}/f_stuck.lua: loops for good: ${CASES}/f_stuck.lua:5: interrupted: the case ran longer than 1 s$"
    "^${CASES}/f_stuck.lua: loops in a delayed call it waits for: the case ran longer than 1 s$")
string(REPLACE "\n" ";" lines "${out}")
foreach(pattern IN LISTS expected)
    set(found FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "${pattern}")
            set(found TRUE)
        endif()
    endforeach()
    if(NOT found)
        list(APPEND problems "no line matches ${pattern}")
    endif()
endforeach()
list(LENGTH lines count)
if(NOT count EQUAL 8)
    list(APPEND problems "${count} lines instead of 7 failures and the counts")
endif()

# A loop the interruption cannot reach (compiled, with the trace checks off) ends the run at the exit
# grace: the case fails with one line and the counts of what ran are the last line. The reference
# interpreter compiles nothing, so there every loop is reached.
if(NOT LUA STREQUAL "puc")
execute_process(COMMAND ${HOLLIN} --test-scripts ${CASES} --case-frames 20 --case-seconds 1
                        --setting LuaTraceChecks=false --setting FrameExitSeconds=0.2
                RESULT_VARIABLE stuckStatus OUTPUT_VARIABLE stuckOut ERROR_VARIABLE stuckLog)
string(REGEX REPLACE "\n$" "" stuckOut "${stuckOut}")
string(REPLACE "\n" ";" stuckLines "${stuckOut}")
list(LENGTH stuckLines stuckCount)
list(GET stuckLines -1 stuckLast)
list(GET stuckLines -2 stuckCase)
set(stuckCaseLine "${CASES}/f_stuck.lua: loops for good: the case ran longer than 1 s, and it did not stop within 0.2 s of being interrupted: exiting now")
if(NOT stuckStatus EQUAL 1 OR NOT stuckCount EQUAL 7 OR NOT stuckLast STREQUAL "4 passed, 6 failed"
   OR NOT stuckCase MATCHES "^${stuckCaseLine}")
    list(APPEND problems "a case stuck for good gives status ${stuckStatus} and:\n${stuckOut}")
endif()
endif()

file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/empty-cases)
execute_process(COMMAND ${HOLLIN} --test-scripts ${CMAKE_CURRENT_BINARY_DIR}/empty-cases
                RESULT_VARIABLE emptyStatus OUTPUT_VARIABLE emptyOut ERROR_VARIABLE emptyLog)
if(NOT emptyStatus EQUAL 1 OR NOT emptyOut STREQUAL "0 passed, 0 failed\n")
    list(APPEND problems "an empty folder gives status ${emptyStatus} and \"${emptyOut}\"")
endif()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "hollin --test-scripts reported wrongly:\n  ${text}\noutput:\n${out}\nlog:\n${log}")
endif()
