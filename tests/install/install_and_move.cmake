# Installs the build in BUILD into WORK/first, then moves the prefix to
# WORK/moved: what the installed-tree tests run is a tree that no longer sits
# where it was installed.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${WORK}/first"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed: ${status}")
endif()
file(RENAME "${WORK}/first" "${WORK}/moved")
