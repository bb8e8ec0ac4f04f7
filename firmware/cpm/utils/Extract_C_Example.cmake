# cmake -DDOC=docs/cpm.md -DOUT=hello.c -P Extract_C_Example.cmake
# Copies the first ```c block after "## Writing programs in C" out of the
# CP/M documentation, so the build compiles the program the text shows and a
# test runs it.
file(READ ${DOC} text)
string(FIND "${text}" "## Writing programs in C" at)
if(at LESS 0)
  message(FATAL_ERROR "${DOC}: no \"## Writing programs in C\" section")
endif()
string(SUBSTRING "${text}" ${at} -1 text)
string(FIND "${text}" "```c\n" begin)
if(begin LESS 0)
  message(FATAL_ERROR "${DOC}: no C block in \"Writing programs in C\"")
endif()
math(EXPR begin "${begin} + 5")
string(SUBSTRING "${text}" ${begin} -1 text)
string(FIND "${text}" "```" end)
string(SUBSTRING "${text}" 0 ${end} code)
file(WRITE ${OUT} "${code}")
