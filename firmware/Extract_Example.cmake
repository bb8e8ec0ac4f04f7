# cmake -DDOC=docs/board.md -DOUT=example.s -P Extract_Example.cmake
# Copies the first ```asm block after "### Worked example" out of the
# programmer's reference, so the build assembles the example the reference
# shows and a test runs it.
file(READ ${DOC} text)
string(FIND "${text}" "### Worked example" at)
if(at LESS 0)
  message(FATAL_ERROR "${DOC}: no \"### Worked example\" section")
endif()
string(SUBSTRING "${text}" ${at} -1 text)
string(FIND "${text}" "```asm\n" begin)
if(begin LESS 0)
  message(FATAL_ERROR "${DOC}: no asm block in the worked example")
endif()
math(EXPR begin "${begin} + 7")
string(SUBSTRING "${text}" ${begin} -1 text)
string(FIND "${text}" "```" end)
string(SUBSTRING "${text}" 0 ${end} code)
file(WRITE ${OUT} "${code}")
