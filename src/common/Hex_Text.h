// Upper-case hexadecimal with the digit count fixed by the value's width:
// hex2 for a byte, hex4 for a word (a logical address, a port, a register
// pair), hex5 for a 20-bit physical address. Every listing, trace line and
// settings text of the machine writes its numbers through these.
#pragma once

#include <cstdint>
#include <string>

std::string hex2(uint8_t value);
std::string hex4(uint16_t value);
// Only the low 20 bits are written: the physical address space of the Z180.
std::string hex5(uint32_t value);
