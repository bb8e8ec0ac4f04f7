// Parsing helpers of the headless runner, kept apart so they can be tested
// without starting a process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

// Decodes C escapes: \a \b \e \f \n \r \t \v \\ \' \" \? \xNN and octal \NNN.
// Returns nothing for a malformed escape (a lone backslash at the end, \x
// without hex digits, an unknown letter).
std::optional<std::vector<uint8_t>> decodeEscapes(const std::string& text);

struct TPeek {
  uint32_t address = 0;  // physical, 20 bits
  uint32_t length = 0;
};
// "ADDR:LEN": ADDR hexadecimal (an optional 0x), LEN decimal or 0x-hex.
// The range must stay inside the 1 MB physical space.
std::optional<TPeek> parsePeek(const std::string& text);

// A count given on the command line: decimal digits only (no sign, no
// blanks, not empty) and a value no greater than max. Returns nothing for
// anything else, also for values beyond 64 bits.
std::optional<uint64_t> parseCount(const std::string& text, uint64_t max = UINT64_MAX);

// The most an input file given on the command line may hold.
constexpr size_t InputFileLimit = size_t(16) << 20;

// The bytes of a regular file or a pipe, at most limit of them. Directories,
// devices and longer inputs are refused; error then says why, after the path.
std::optional<std::vector<uint8_t>> readInputFile(const std::string& path, size_t limit, std::string& error);

struct TGeometry {
  int32_t sides = 0, tracks = 0, sectors = 0, sectorBytes = 0;
};
// "SIDES,TRACKS,SECTORS,BYTES" in decimal, e.g. "2,80,9,512". Only the
// syntax is checked here; whether the drives offer it is the controller's.
std::optional<TGeometry> parseGeometry(const std::string& text);

// Sixteen bytes a line: "0A3F0: 00 11 22 ...".
std::string hexDump(uint32_t address, const std::vector<uint8_t>& bytes);

}  // namespace runner
