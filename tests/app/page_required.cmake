# Configures SOURCE in scratch folders under WORK with the page's folder missing, empty, or
# holding files but no index.html (as a failed page build leaves it): each configure fails, and
# its error is the one line that names the command that builds the page.
foreach(case missing empty partial)
    set(scratch ${WORK}/${case})
    set(dist ${scratch}/dist)
    file(REMOVE_RECURSE ${scratch})
    file(MAKE_DIRECTORY ${scratch}/build)
    if(NOT case STREQUAL missing)
        file(MAKE_DIRECTORY ${dist})
    endif()
    if(case STREQUAL partial)
        file(WRITE ${dist}/assets/index.js "")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${scratch}/build -G ${GENERATOR}
                            -DBRINDLE_UI_DIST=${dist}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(line "The page is not built (no ${dist}/index.html): build it in ${SOURCE} with `scripts/install-deps && scripts/node-env ui/node_modules/.bin/vite build ui` (scripts/run does), or configure with -DBRINDLE_PLACEHOLDER_PAGE=ON for the tests' placeholder page\n")
    string(FIND "${output}" "${line}" at)
    if(status EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "${case}: the configure did not stop with the line\n${line}but said (status ${status}):\n${output}")
    endif()
    if(EXISTS ${scratch}/build/build.ninja OR EXISTS ${scratch}/build/Makefile)
        message(FATAL_ERROR "${case}: the configure wrote a build system")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
