# Writes the man page of a command-line program from its --help with help2man
# (cmake -P; the variables are set by tarnivel_install_program).
#
# The version comes from the project, not from the program's --version, so the
# page is the same whether or not the program answers --version.
foreach(var HELP2MAN PROGRAM NAME VERSION SUMMARY INCLUDE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "GenerateManPage.cmake: ${var} is not set")
  endif()
endforeach()

# A Qt program may open its platform before reading the command line; the
# offscreen platform needs no display.
set(ENV{QT_QPA_PLATFORM} offscreen)

set(options --no-info --section=1 "--manual=User Commands" "--source=Tarnivel ${VERSION}"
            "--name=${SUMMARY}" "--version-string=${NAME} ${VERSION}")
if(EXISTS ${INCLUDE})
  list(APPEND options "--include=${INCLUDE}")
endif()

execute_process(
  COMMAND ${HELP2MAN} ${options} ${PROGRAM}
  OUTPUT_VARIABLE page
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM} (status ${status}): ${errors}")
endif()

# The page describes the program, not the machine it was built on: a default
# that --help works out from this machine ("one per core, 2 here") loses the
# machine's figure.
string(REGEX REPLACE ", [0-9]+ here\\)" ")" page "${page}")

file(WRITE ${OUTPUT}.tmp "${page}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
