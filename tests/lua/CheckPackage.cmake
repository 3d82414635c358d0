# Packs the fixture game (its scripts into an encrypted bundle, a version record) and runs the test
# files against that package.
set(package ${CMAKE_CURRENT_BINARY_DIR}/fixture-package)
file(REMOVE_RECURSE ${package})
execute_process(COMMAND ${PACK} version --app 2.3.4.5 --res 2.3.4.5 --out ${package}/resources/version.json
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "hollin-pack version failed")
endif()
execute_process(COMMAND ${PACK} scripts --src ${GAME} --out ${package}/assets/res/lua.bundle RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "hollin-pack scripts failed")
endif()
execute_process(COMMAND ${HOLLIN} --test-scripts ${CASES} --package ${package}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE log)
if(NOT status EQUAL 0 OR NOT out MATCHES "(^|\n)3 passed, 0 failed\n$")
    message(FATAL_ERROR "the package's test files: status ${status}\n${out}\nlog:\n${log}")
endif()
