# The version the programs print and the packages carry: project(VERSION)
# for a release (HEAD tagged vVERSION), and for a build between releases
# that version with the commit count and the commit, as 1.0.0+git85.gabc1234,
# which sorts after the release and before the next one.  Included, it sets
# FRAMEPACK_VERSION_TEXT; run as a script (cmake -DSOURCE_DIR=...
# -DPROJECT_VERSION=... -DOUTPUT=... -P version.cmake) at every build, it
# writes the header the programs include, only when the text changes.
if(CMAKE_SCRIPT_MODE_FILE)
  set(PROJECT_SOURCE_DIR ${SOURCE_DIR})
endif()
set(FRAMEPACK_VERSION_TEXT ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --exact-match --match v${PROJECT_VERSION}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE untagged OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commits
                  RESULT_VARIABLE count_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commit
                  RESULT_VARIABLE commit_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(untagged AND NOT count_failed AND NOT commit_failed)
    set(FRAMEPACK_VERSION_TEXT "${PROJECT_VERSION}+git${commits}.g${commit}")
  endif()
endif()
if(CMAKE_SCRIPT_MODE_FILE)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${OUTPUT} @ONLY)
endif()
