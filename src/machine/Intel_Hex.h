// TIntelHex: a program in Intel HEX, as SDCC's linker writes it (.ihx) and
// most other tools (.hex): data records, the end record, extended segment
// (02) and extended linear (04) address records, and the start records (03
// CS:IP, 05 linear). Every record's checksum is checked; anything wrong is a
// THexError naming the file and the line.
//
// Where the bytes go: a program whose addresses all stay below 10000H is a
// program as the processor sees it, so it is written at logical addresses
// through the MMU as it stands; a file reaching beyond (only extended
// address records can) addresses physical memory, up to 1 MB.
//
// Typical use:
//   TIntelHex hex = TIntelHex::readFile("hello.ihx");
//   hex.writeTo(machine.cpu(), machine.memory());
//   if (hex.start) machine.cpu().PC = uint16_t(*hex.start);
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TSystemMemory;
class TZ180Cpu;

class THexError : public std::runtime_error {
 public:
  THexError(const std::string& source, int line, const std::string& message)
      : std::runtime_error(source + ": Zeile " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct TIntelHex {
  struct TChunk {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<TChunk> chunks;     // in file order, consecutive records joined
  std::optional<uint32_t> start;  // from a start record

  // Throws THexError.
  static TIntelHex parse(std::string_view text, const std::string& source);
  // Throws TFileError when the file cannot be read, THexError for its content.
  static TIntelHex readFile(const std::string& path);

  size_t byteCount() const;
  uint32_t lowest() const;   // 0 when empty
  uint32_t highest() const;  // the last byte's address, 0 when empty
  bool physical() const { return highest() > 0xFFFF; }

  // Writes every byte, logical through cpu's MMU or physical (see above).
  // Bytes under the boot ROM go into the RAM beneath it, as every write does.
  void writeTo(const TZ180Cpu& cpu, TSystemMemory& memory) const;
};
