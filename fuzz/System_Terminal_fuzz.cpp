// The console terminal under a stream of program bytes, key presses, key
// reads, timer ticks and resets.
//
// Invariants after every operation:
//   - the cursor stands on the screen and the parser is in one of its states;
//   - the key queue holds exactly what a model says: the bytes of the typed
//     keys plus a VT52 identification reply (ESC / Z) for every ESC Z that
//     reached the screen, from the program or echoed from the keyboard.
#include "System_Terminal.h"
#include "Virtual_Clock.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "terminal invariant broken: %s\n", what);
  std::abort();
}

using TState = TSystemTerminal::TParserState;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TVirtualClock clock;
  TSystemTerminal terminal(clock);
  terminal.setUseCrLf(in.ConsumeBool());
  terminal.setLocalEcho(in.ConsumeBool());

  std::deque<uint8_t> expected;  // the key queue as the model sees it
  // A byte about to be interpreted: ESC Z asks the terminal to identify itself.
  auto interpreting = [&](uint8_t ch) {
    if (terminal.getParserState() == TState::Escape && ch == 'Z') expected.insert(expected.end(), {0x1B, '/', 'Z'});
  };

  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      default: {  // bytes from the program, most of the time
        const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 64));
        for (uint8_t b : bytes) {
          interpreting(b);
          terminal.writeChar(b);
        }
        break;
      }
      case 5:
      case 6: {  // a key press
        const uint16_t key = in.ConsumeIntegral<uint8_t>();
        TShiftState shift;
        shift.bits = in.ConsumeIntegralInRange<uint8_t>(0, 7);
        const std::optional<uint8_t> b = TSystemTerminal::translateKey(key, shift);
        if (b) {
          expected.push_back(*b);
          if (terminal.getLocalEcho()) interpreting(*b);
        }
        terminal.keyDown(key, shift);
        break;
      }
      case 7: {  // the receiver takes a byte
        check(terminal.keyAvailable() == !expected.empty(), "keyAvailable disagrees with the model");
        const uint8_t got = terminal.readKey();
        if (expected.empty()) {
          check(got == 0, "readKey on an empty queue returned a byte");
        } else {
          check(got == expected.front(), "readKey returned another byte than the model");
          expected.pop_front();
        }
        break;
      }
      case 8: clock.advance(in.ConsumeIntegralInRange<uint64_t>(0, 1300)); break;
      case 9:
        if (in.ConsumeBool()) {
          terminal.resetTerminal();
          expected.clear();
        } else {
          terminal.setUseCrLf(in.ConsumeBool());
          terminal.setLocalEcho(in.ConsumeBool());
        }
        break;
    }

    check(terminal.getCursorRow() >= 1 && terminal.getCursorRow() <= TSystemTerminal::Rows, "cursor row off screen");
    check(terminal.getCursorCol() >= 1 && terminal.getCursorCol() <= TSystemTerminal::Cols, "cursor column off screen");
    const int state = int(terminal.getParserState());
    check(state >= int(TState::Ground) && state <= int(TState::DirectColumn), "parser state out of range");
    check(terminal.keyQueue == expected, "key queue differs from typed keys plus identification replies");
  }

  // Every cell can be drawn.
  unsigned sum = 0;
  for (int row = 1; row <= TSystemTerminal::Rows; ++row)
    for (int col = 1; col <= TSystemTerminal::Cols; ++col) sum += terminal.glyphAt(row, col);
  (void)sum;
  return 0;
}
