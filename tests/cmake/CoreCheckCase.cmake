# Configures the core project of this folder with the links of one case and checks the outcome:
# with EXPECTED_CHAIN the configure must fail naming that chain of links, without it it must pass.
# Called as cmake -DEK_SOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX_COMPILER=... -DQT6_DIR=...
#   -DCORE_LIBS=... [-DLATE_LIBS=...] [-DEXPECTED_CHAIN=...] -P CoreCheckCase.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/core_project -B ${WORK_DIR} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DQt6_DIR=${QT6_DIR} -DEK_SOURCE_DIR=${EK_SOURCE_DIR}
          -DCORE_LIBS=${CORE_LIBS} -DLATE_LIBS=${LATE_LIBS}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE "${WORK_DIR}")

if(EXPECTED_CHAIN)
  if(result EQUAL 0)
    message(FATAL_ERROR "The configure passed although the core links QtWidgets:\n${output}")
  endif()
  string(FIND "${output}" "\n    ek_record links QtWidgets: ${EXPECTED_CHAIN}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The configure failed without naming the chain ${EXPECTED_CHAIN}:\n${output}")
  endif()
  string(FIND "${output}" "ek_record_ui" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "A window library was named:\n${output}")
  endif()
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "The configure failed for a core without widgets:\n${output}")
endif()
