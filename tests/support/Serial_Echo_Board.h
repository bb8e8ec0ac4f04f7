// A board whose program echoes every byte serial channel 1 receives, with
// channel 1 on a host link: the link tests' peer on the board side.
#pragma once

#include "Serial_Link.h"
#include "Test_Machine.h"

#include <memory>

struct TSerialEchoBoard {
  // cntlb: channel 1's divisor; 0x07 (a bit time every clock) is the
  // fastest, 0x00 is 115200 baud at 18.432 MHz.
  explicit TSerialEchoBoard(std::unique_ptr<TSerialEndpoint> endpoint, uint8_t cntlb = 0x07)
      : link(std::move(endpoint)) {
    m.cpu.reset();
    m.load(0x0000, {
                       0x3E, 0x64,         // ld a,RE|TE|8N1
                       0xED, 0x39,  0x01,  // out0 (CNTLA1),a
                       0x3E, cntlb,        // ld a,cntlb
                       0xED, 0x39,  0x03,  // out0 (CNTLB1),a
                       0xED, 0x38,  0x05,  // loop: in0 a,(STAT1)
                       0x07,               // rlca: RDRF into carry
                       0x30, 0xFA,         // jr nc,loop
                       0xED, 0x38,  0x09,  // in0 a,(RDR1)
                       0x47,               // ld b,a
                       0xED, 0x38,  0x05,  // wait: in0 a,(STAT1)
                       0xE6, 0x02,         // and TDRE
                       0x28, 0xF9,         // jr z,wait
                       0x78,               // ld a,b
                       0xED, 0x39,  0x07,  // out0 (TDR1),a
                       0x18, 0xE9,         // jr loop
                   });
    m.inOut.setLink(1, &link);
  }
  ~TSerialEchoBoard() { m.inOut.setLink(1, nullptr); }

  // One run slice as the run control makes it, then the link's turn.
  void slice() {
    m.cpu.step(35000);
    link.pump();
  }

  TTestMachine m;
  TSerialLink link;
};
