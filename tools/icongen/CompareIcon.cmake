# SPDX-License-Identifier: MIT OR Apache-2.0
# Regenerates the icon into the build tree and compares it with the checked-in one.
execute_process(COMMAND ${GENERATOR} --ico ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "orvalis-icongen failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED}
    RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${OUTPUT} differs from ${EXPECTED}; "
        "regenerate it with: orvalis-icongen --ico ${EXPECTED}")
endif()
