/*
 * Formats values as zero-padded upper-case hexadecimal of a fixed width.
 */
#include "Hex_Text.h"

namespace {

template <int Digits>
std::string hexDigits(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(Digits, '0');
  // Digits are written from the right, four bits each, so hex4(0x1F) gives "001F" and any bits
  // above the width drop off.
  for (int i = Digits - 1; i >= 0; --i, value >>= 4) text[size_t(i)] = kDigits[value & 0xF];
  return text;
}

}  // namespace

std::string hex2(uint8_t value) { return hexDigits<2>(value); }
std::string hex4(uint16_t value) { return hexDigits<4>(value); }
std::string hex5(uint32_t value) { return hexDigits<5>(value); }
