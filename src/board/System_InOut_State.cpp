// The decoder's part of a machine snapshot: section "IO  ".
#include "State_Stream.h"
#include "System_InOut.h"

void TSystemInOut::saveState(TStateWriter& out) const {
  out.beginSection("IO  ");
  out.boolean(asci1RxReady);
  out.u8(asci1RxData);
  out.endSection();
}

void TSystemInOut::loadState(TStateReader& in) {
  in.beginSection("IO  ");
  asci1RxReady = in.boolean();
  asci1RxData = in.u8();
  in.endSection();
}
