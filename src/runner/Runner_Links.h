// The runner's serial links (--asci0, --asci1) and the clock rate of real
// time (--paced, --clock-rate). The links themselves belong to the core
// (Serial_Links.h) and are served by the slice runner at every slice
// boundary, like the timers: with file links and without --paced a run stays
// reproducible byte for byte.
#pragma once

#include <optional>
#include <string>

class TSerialLinks;

namespace runner {

// Connects channel to the link of --asciN TEXT (Serial_Target.h) and announces
// the endpoint (a pseudo-terminal's device path, a TCP port) on standard
// error; the error text for a malformed text or an endpoint that cannot be
// opened.
std::optional<std::string> connectLink(TSerialLinks& links, int channel, const std::string& text);

// "--clock-rate HZ": a decimal count of Hz from 1000 to 1000000000.
std::optional<double> parseClockRate(const std::string& text);

}  // namespace runner
