# Joins the NoICE symbol files of the system's parts into one file for the
# debugger (cpm.noi beside cpm.img):
#   cmake -DPARTS="ccp;bdos;bios" -DRANGES="CC00-D7FF;D800-EBFF;EC00-FFFF"
#         -DOUT=cpm.noi -P Join_Symbols.cmake        (reads ccp.noi ...)
# Each part keeps only the names that lie in its own address range: its
# labels, and equates of layout.inc that name places in it (BIOS_CONIN,
# BDOS_ENTRY). Ports, characters and page-zero equates, which every part
# includes, would otherwise name addresses of the program that runs. A label
# that two parts both have (each its own "conin") is written as part.name
# ("bdos.conin", "ccp.conin"), so each keeps its place.
cmake_minimum_required(VERSION 3.20)
list(LENGTH PARTS count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET PARTS ${i} part)
  list(GET RANGES ${i} range)
  string(REPLACE "-" ";" range ${range})
  list(GET range 0 low)
  list(GET range 1 high)
  math(EXPR low "0x${low}")
  math(EXPR high "0x${high}")
  file(STRINGS ${part}.noi lines REGEX "^DEF ")
  set(kept_${part} "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^DEF ([^ ]+) 0x([0-9A-Fa-f]+)$")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    math(EXPR value "0x${CMAKE_MATCH_2}")
    # The linker's own names (.__.ABS., s_AREA, l_AREA).
    if(name MATCHES "^\\." OR name MATCHES "^[sl]_[A-Z0-9_]+$")
      continue()
    endif()
    if(value LESS low OR value GREATER high)
      continue()
    endif()
    list(APPEND kept_${part} "${name}=${value}")
  endforeach()
endforeach()

# The names more than one part has.
set(counted "")
set(shared "")
foreach(i RANGE ${last})
  list(GET PARTS ${i} part)
  foreach(entry IN LISTS kept_${part})
    string(REGEX REPLACE "=.*" "" name ${entry})
    if(name IN_LIST counted)
      list(APPEND shared ${name})
    else()
      list(APPEND counted ${name})
    endif()
  endforeach()
endforeach()

set(text "")
foreach(i RANGE ${last})
  list(GET PARTS ${i} part)
  foreach(entry IN LISTS kept_${part})
    string(REGEX REPLACE "=.*" "" name ${entry})
    string(REGEX REPLACE ".*=" "" value ${entry})
    math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
    if(name IN_LIST shared)
      set(name "${part}.${name}")
    endif()
    string(APPEND text "DEF ${name} ${value}\n")
  endforeach()
endforeach()
file(WRITE ${OUT} "${text}")
