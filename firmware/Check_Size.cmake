# cmake -DFILE=f -DSIZE=n [-DEXACT=ON] [-DSECTORS_INC=f.inc] -P Check_Size.cmake
# Fails when FILE is larger than SIZE bytes (or not exactly SIZE with EXACT).
# With SECTORS_INC, writes "PROGRAM_SECTORS = <512-byte sectors FILE needs>"
# for the boot sector to include.
file(SIZE ${FILE} size)
if(size GREATER SIZE OR (EXACT AND NOT size EQUAL SIZE))
  message(FATAL_ERROR "${FILE} is ${size} bytes; it must fit in ${SIZE}")
endif()
if(SECTORS_INC)
  math(EXPR sectors "(${size} + 511) / 512")
  file(WRITE ${SECTORS_INC} "PROGRAM_SECTORS = ${sectors}\n")
endif()
