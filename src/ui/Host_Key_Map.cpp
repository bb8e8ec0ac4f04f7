#include "Host_Key_Map.h"

#include "System_Terminal.h"

#include <array>

namespace {

constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t LastPrintable = 0x7E;

using TReverseTable = std::array<std::optional<TConsoleKey>, 128>;

// Asks the console's own translation for every key with no modifier, Shift and
// Alt, keeping the first key found for each printable byte (plain before
// Shift before Alt), so the reverse lookup always agrees with the tables.
TReverseTable buildReverseTable() {
  TReverseTable table;
  const TShiftState columns[] = {TShiftState(), TShiftState::Shift, TShiftState::Alt};
  for (const TShiftState shift : columns) {
    for (int key = 0; key <= 0xFF; ++key) {
      const std::optional<uint8_t> b = TSystemTerminal::translateKey(uint16_t(key), shift);
      if (!b || *b < FirstPrintable || *b > LastPrintable || table[*b]) continue;
      table[*b] = TConsoleKey{uint16_t(key), shift};
    }
  }
  return table;
}

// The virtual-key code of a Qt key, for keys that go by the key. The keypad's
// digits and operators have codes of their own that the tables leave silent;
// the other keys are named after the German caps the tables are written for.
std::optional<uint16_t> virtualKey(int qtKey, bool keypad) {
  if (keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return uint16_t(vk::Numpad0 + (qtKey - Qt::Key_0));
    switch (qtKey) {
      case Qt::Key_Asterisk: return vk::Multiply;
      case Qt::Key_Plus: return vk::Add;
      case Qt::Key_Minus: return vk::Subtract;
      case Qt::Key_Period:
      case Qt::Key_Comma: return vk::Decimal;
      case Qt::Key_Slash: return vk::Divide;
      default: break;  // Enter and the navigation keys are the main keys' codes
    }
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return uint16_t(vk::KeyA + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return uint16_t(vk::Key0 + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return uint16_t(vk::F1 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vk::Tab;  // Qt's name for Shift+Tab
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_PageUp: return vk::Prior;
    case Qt::Key_PageDown: return vk::Next;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_Delete: return vk::Delete;
    case Qt::Key_Pause: return vk::Pause;
    case Qt::Key_CapsLock: return vk::Capital;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return vk::Menu;
    // The German caps, for Alt+key and for the caps whose text is not ASCII.
    case Qt::Key_section: return uint16_t(vk::Key0 + 3);  // Shift+3
    case Qt::Key_Udiaeresis: return vk::Oem1;
    case Qt::Key_Plus: return vk::OemPlus;
    case Qt::Key_Comma: return vk::OemComma;
    case Qt::Key_Minus: return vk::OemMinus;
    case Qt::Key_Period: return vk::OemPeriod;
    case Qt::Key_NumberSign: return vk::Oem2;
    case Qt::Key_Odiaeresis: return vk::Oem3;
    case Qt::Key_ssharp: return vk::Oem4;
    case Qt::Key_AsciiCircum:
    case Qt::Key_Dead_Circumflex:
    case Qt::Key_degree: return vk::Oem5;  // ^ and Shift's degree sign
    case Qt::Key_Dead_Acute:
    case Qt::Key_Dead_Grave: return vk::Oem6;
    case Qt::Key_Adiaeresis: return vk::Oem7;
    case Qt::Key_Less: return vk::Oem102;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<TConsoleKey> THostKeyMap::keyForByte(uint8_t byte) {
  static const TReverseTable table = buildReverseTable();
  if (byte >= table.size()) return std::nullopt;
  return table[byte];
}

std::optional<TConsoleKey> THostKeyMap::translate(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  const bool alt = modifiers.testFlag(Qt::AltModifier);

  // Typed text: the byte decides, not the key it sits on in this layout.
  if (!keypad && !ctrl && !alt && qtKey != Qt::Key_Space && text.size() == 1) {
    const char16_t c = text.at(0).unicode();
    if (c > FirstPrintable && c <= LastPrintable) return keyForByte(uint8_t(c));
  }

  const std::optional<uint16_t> key = virtualKey(qtKey, keypad);
  if (!key) return std::nullopt;
  TConsoleKey k;
  k.key = *key;
  if (modifiers.testFlag(Qt::ShiftModifier)) k.shift = k.shift | TShiftState::Shift;
  if (ctrl) k.shift = k.shift | TShiftState::Ctrl;
  if (alt) k.shift = k.shift | TShiftState::Alt;
  return k;
}
