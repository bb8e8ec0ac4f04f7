# Writes the installed default machine: what scripts/default-machine sets up
# for ./run.sh's run/, with the firmware's file names instead of the build's
# paths (an installed program resolves them in its share/tessaline).
#   cmake -DSCRIPT=scripts/default-machine -DFIRMWARE_DIR=<build>/firmware
#         -DWORK_DIR=<scratch> -DOUTPUT=default-machine.xml -P Default_Machine.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${SCRIPT} ${WORK_DIR} ${FIRMWARE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${result})")
endif()
file(READ ${WORK_DIR}/Quorvex.xml machine)
# The ROM names the firmware directory; the disks name the copies that the
# script made in the scratch directory. Both become bare file names.
get_filename_component(firmware ${FIRMWARE_DIR} REALPATH)
get_filename_component(work ${WORK_DIR} REALPATH)
string(REPLACE "Value=\"${firmware}/" "Value=\"" machine "${machine}")
string(REPLACE "Value=\"${work}/" "Value=\"" machine "${machine}")
file(WRITE ${OUTPUT} "${machine}")
file(REMOVE_RECURSE ${WORK_DIR})
