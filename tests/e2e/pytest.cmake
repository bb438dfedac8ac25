# One end-to-end test file as one CTest test, run by pytest under the system Python
# (which has Pillow, python3-xlib and pytest): e2e_add_test(NAME FILE [ENVIRONMENT ...]
# [LABELS ...] [TIMEOUT s] [SKIPPABLE]). A SKIPPABLE file whose cases passed with some
# skipped (a desktop or a build this machine lacks) counts as skipped, not passed.
find_program(VORLIX_E2E_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VORLIX_E2E_DIR ${CMAKE_CURRENT_LIST_DIR})

function(e2e_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "SKIPPABLE" "NAME;FILE;TIMEOUT" "ENVIRONMENT;LABELS")
  add_test(NAME ${arg_NAME}
           COMMAND ${VORLIX_E2E_PYTHON} -m pytest -c ${VORLIX_E2E_DIR}/pytest.ini ${arg_FILE})
  set_tests_properties(${arg_NAME} PROPERTIES
    ENVIRONMENT "${arg_ENVIRONMENT};PYTHONPATH=${VORLIX_E2E_DIR}/harness"
    LABELS "${arg_LABELS}"
    TIMEOUT ${arg_TIMEOUT}
    # Cases are then named by their file in its family's folder, x11/test_flip.py::...
    WORKING_DIRECTORY ${VORLIX_E2E_DIR})
  if(arg_SKIPPABLE)
    set_tests_properties(${arg_NAME} PROPERTIES
      SKIP_REGULAR_EXPRESSION "[0-9]+ of [0-9]+ cases skipped, none failed")
  endif()
endfunction()
