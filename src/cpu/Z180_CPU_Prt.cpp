// The two programmable reload timers and their shared divide-by-20
// prescaler.
//
// The prescaler counts the clocks of the steps while TDE0 or TDE1 is set and
// stands still otherwise; every 20th clock it gives each enabled timer one
// count. The processor defers the clocks until a timer is due to reach zero
// or software touches the timer registers, then hands them to prtClock,
// which works out the counts and the expiries at once, however many clocks
// it is given.
#include "Z180_CPU.h"

#include "Z180_CPU_Inline.h"

void TZ180Cpu::prtClock(uint32_t cycles) {
  const uint32_t prescaler = prtPrescaler;
  // Clocks until the prescaler next reaches 20 (at once if it stands beyond
  // its range, which only a direct store can do).
  const uint32_t toWrap = prescaler >= 19 ? 1 : 20 - prescaler;
  if (cycles < toWrap) {
    prtPrescaler = uint8_t(prescaler + cycles);
    return;
  }
  // Every wrap gives each enabled timer one count; the timers share nothing
  // but TCR's flag bits, so each takes its counts at once.
  const uint32_t counts = 1 + (cycles - toWrap) / 20;
  prtPrescaler = uint8_t((cycles - toWrap) % 20);
  if (TCR & 0x01) prtCount(0, counts);
  if (TCR & 0x02) prtCount(1, counts);
}

void TZ180Cpu::prtService(int timer) { prtCount(timer, 1); }

void TZ180Cpu::prtCount(int timer, uint32_t counts) {
  // The count that reaches zero also reloads, so RLDR = N expires every N
  // counts and RLDR = 0 every 65536. TIF is set only with TIE set.
  const uint32_t toZero = TMDR[timer] != 0 ? TMDR[timer] : 65536u;
  if (counts < toZero) {
    TMDR[timer] = uint16_t(TMDR[timer] - counts);
    return;
  }
  const uint32_t period = RLDR[timer] != 0 ? RLDR[timer] : 65536u;
  TMDR[timer] = uint16_t(RLDR[timer] - (counts - toZero) % period);
  const uint8_t tie = uint8_t(0x10 << timer);
  if (TCR & tie) {
    TCR |= uint8_t(0x40 << timer);
    (timer == 0 ? prt0Request : prt1Request) = true;
  }
}
