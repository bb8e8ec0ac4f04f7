// The board's external I/O decoder and the wiring of the Z180's on-chip
// peripherals to the board.
//
// Port map (all 16 bits compared):
//   0x0070-0x0073  floppy controller status/command, track, sector, data
//   0x0074         floppy signal latch (read only)
//   0x0078         floppy drive control latch (write only)
//   0x00FF         any write switches the boot ROM off
//   elsewhere      reads 0xFF, writes ignored
//
// Serial channel 0 is the console terminal; channel 1 is not connected.
// Either channel can instead be linked to a host endpoint (Serial_Link.h):
// then it talks to the link alone, and channel 0's terminal gets nothing. No
// device drives the DMA request lines. The hooks are plain inline calls: the
// processor reaches them without virtual dispatch.
//
// The decoder reaches the other devices through the machine context, so it
// can be created before the terminal exists; the devices must be in place
// before the processor first runs.
#pragma once

#include "Machine_Context.h"
#include "Serial_Link.h"
#include "System_Fdc.h"
#include "System_Memory.h"
#include "System_Terminal.h"

#include <cstdint>
#include <functional>

class TStateWriter;
class TStateReader;

class TSystemInOut {
 public:
  explicit TSystemInOut(const TMachineContext& context) : context_(context) {}

  uint8_t portRead(uint16_t port);
  void portWrite(uint16_t port, uint8_t value);

  // Serial channel 0: the console terminal.
  void asci0Send(uint8_t value) {
    if (link_[0]) return link_[0]->send(value);
    if (sendTap_) sendTap_(value);
    context_.terminal->writeChar(value);
  }
  // rdrFull: RDR0 still holds a byte the program has not read (pasted text
  // waits for it).
  bool asci0HasData(bool rdrFull) const {
    return link_[0] ? link_[0]->hasData(rdrFull) : context_.terminal->keyAvailable(rdrFull);
  }
  uint8_t asci0Receive() { return link_[0] ? link_[0]->receive() : context_.terminal->readKey(); }

  // An observer of every byte serial channel 0 sends to the terminal (the
  // headless runner copies them to its output). Called once per character.
  void setSendTap(std::function<void(uint8_t)> tap) { sendTap_ = std::move(tap); }

  // Serial channel 1: unlinked, it transmits into nothing and never
  // receives. rdrFull as for channel 0 (a link's bytes wait for RDR1).
  void asci1Send(uint8_t value) {
    if (link_[1]) link_[1]->send(value);
  }
  bool asci1HasData(bool rdrFull) const { return link_[1] ? link_[1]->hasData(rdrFull) : asci1RxReady; }
  uint8_t asci1Receive() {
    if (link_[1]) return link_[1]->receive();
    asci1RxReady = false;
    return asci1RxData;
  }

  // Connects serial channel 0 or 1 to a host link, or back to the board's
  // own wiring (nullptr). The link is not owned; whoever attaches it pumps
  // it between run slices and detaches it before destroying it.
  void setLink(int channel, TSerialLink* link) { link_[channel & 1] = link; }
  TSerialLink* link(int channel) const { return link_[channel & 1]; }

  // Machine snapshots (System_InOut_State.cpp): channel 1's receive latch.
  void saveState(TStateWriter& out) const;
  void loadState(TStateReader& in);

  // DMA request and end-of-transfer lines: nothing is connected.
  bool dreq0() const { return false; }
  bool dreq1() const { return false; }
  void tend0() {}
  void tend1() {}

 private:
  const TMachineContext& context_;
  std::function<void(uint8_t)> sendTap_;
  TSerialLink* link_[2] = {};
  bool asci1RxReady = false;
  uint8_t asci1RxData = 0;
};
