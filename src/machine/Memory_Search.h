// The debugger's memory pane without a display: the logical address space
// as the processor sees it through the MMU, sixteen bytes a row with their
// characters, a search for bytes or text, and byte editing.
//
// Typical use:
//   auto pattern = TMemorySearch::parsePattern("\"Hello\"", error);
//   auto at = TMemorySearch::find(cpu, *pattern, cursor, true);   // the next one after cursor
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TSystemMemory;
class TZ180Cpu;

class TMemorySearch {
 public:
  // Hexadecimal bytes ("3E 05 C9", "3E05C9") or text in double quotes
  // ("\"Hello\""). Nothing, and error says why, for anything else.
  static std::optional<std::vector<uint8_t>> parsePattern(const std::string& text, std::string& error);
  // The first logical address after `from` (forward) or before it
  // (backward) where pattern starts, going round 64 KB once; the search
  // looks at `from` itself last. Read through the MMU without side effects.
  static std::optional<uint16_t> find(const TZ180Cpu& cpu, const std::vector<uint8_t>& pattern, uint16_t from,
                                      bool forward);

  // "F000  41 42 43 ...  ABC............" (non-printing bytes as '.').
  static std::string row(const TZ180Cpu& cpu, uint16_t start);
  // Writes a byte at a logical address (into RAM at the physical address the
  // MMU maps it to).
  static void poke(const TZ180Cpu& cpu, TSystemMemory& memory, uint16_t address, uint8_t value);
};
