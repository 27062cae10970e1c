# Runs doscount on PROGRAM and fails unless it counts EXPECTED instructions
# (when given) and the program ends with exit code EXIT (when given).
execute_process(COMMAND ${DOSCOUNT} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "doscount failed (${status}): ${errors}")
endif()
if(DEFINED EXPECTED)
  string(REGEX MATCH "instructions ([0-9]+)" found "${output}")
  if(NOT CMAKE_MATCH_1 STREQUAL EXPECTED)
    message(FATAL_ERROR "counted '${CMAKE_MATCH_1}' instructions, expected ${EXPECTED}:\n${output}")
  endif()
endif()
if(DEFINED EXIT)
  string(REGEX MATCH "exit ([0-9]+)" found "${output}")
  if(NOT CMAKE_MATCH_1 STREQUAL EXIT)
    message(FATAL_ERROR "the program ended with exit code '${CMAKE_MATCH_1}', expected ${EXIT}")
  endif()
endif()
