# Writes the sample from its description and compares it with the committed file.
execute_process(COMMAND ${TOOL} ${DESCRIPTION} ${OUTPUT} RESULT_VARIABLE Status)
if(NOT Status EQUAL 0)
	message(FATAL_ERROR "halvrin-conwrite failed on ${DESCRIPTION}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SAMPLE} RESULT_VARIABLE Differ)
if(NOT Differ EQUAL 0)
	message(FATAL_ERROR "${SAMPLE} is not what ${DESCRIPTION} gives; run halvrin-conwrite on it")
endif()
