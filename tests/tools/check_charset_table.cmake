# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the charset table's generator and compares what it writes with the
# table in the source tree, byte for byte.
#   cmake -DGENERATOR=... -DCOMMITTED=... -DMADE=... -P check_charset_table.cmake
execute_process(COMMAND ${GENERATOR} ${MADE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the charset table's generator failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${MADE}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} is not what make_charset_table writes from the "
                        "installed libticonv (see ${MADE}); remake it with: "
                        "${GENERATOR} ${COMMITTED}")
endif()
