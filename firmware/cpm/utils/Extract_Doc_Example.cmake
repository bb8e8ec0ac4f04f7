# cmake -DDOC=docs/cpm.md -DLANG=asm -DNTH=2 -DOUT=bdos.s -P Extract_C_Example.cmake
# Copies the NTH ```LANG block (from 1) after "## Writing programs in C" out
# of the CP/M documentation, so the build makes the program the text shows
# from the text itself, and a test runs it.
file(READ ${DOC} text)
string(FIND "${text}" "## Writing programs in C" at)
if(at LESS 0)
  message(FATAL_ERROR "${DOC}: no \"## Writing programs in C\" section")
endif()
string(SUBSTRING "${text}" ${at} -1 text)
foreach(i RANGE 1 ${NTH})
  string(FIND "${text}" "```${LANG}\n" begin)
  if(begin LESS 0)
    message(FATAL_ERROR "${DOC}: no ${LANG} block number ${NTH} in \"Writing programs in C\"")
  endif()
  string(LENGTH "```${LANG}\n" fence)
  math(EXPR begin "${begin} + ${fence}")
  string(SUBSTRING "${text}" ${begin} -1 text)
endforeach()
string(FIND "${text}" "```" end)
string(SUBSTRING "${text}" 0 ${end} code)
file(WRITE ${OUT} "${code}")
