// From the host's key events to the console keyboard.
//
// The console's key tables describe a German PC keyboard by virtual-key code.
// The people at this keyboard use whatever layout their desktop has, so a key
// press that produces one printable ASCII character (Ctrl and Alt not held;
// AltGr counts as producing text) is handed over as the key and modifiers
// that give exactly that byte in the tables: "@" typed on a US keyboard
// arrives as Alt+Q, 0x40. Everything else goes by the key: keys without text
// (cursor and editing keys, Enter, keypad Enter, Backspace, Tab, Esc, the
// function keys), Space, the keypad, Ctrl+letter and Alt+key.
//
//   auto k = THostKeyMap::translate(e->key(), e->modifiers(), e->text());
//   if (k) terminal.keyDown(k->key, k->shift);
#pragma once

#include "System_Terminal_Keys.h"

#include <QString>

#include <optional>

struct TConsoleKey {
  uint16_t key = 0;  // virtual-key code
  TShiftState shift;

  bool operator==(const TConsoleKey&) const = default;
};

class THostKeyMap {
 public:
  // The console key for a Qt key press; nothing for a key the console has no
  // code for. Whether the pair produces a byte is the tables' business.
  static std::optional<TConsoleKey> translate(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

  // The key and modifiers that yield byte in the console's tables (0x20 to
  // 0x7E); built once from the tables themselves.
  static std::optional<TConsoleKey> keyForByte(uint8_t byte);
};
