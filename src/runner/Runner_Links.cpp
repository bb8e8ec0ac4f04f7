/*
 * Connects the --asciN host links and parses --clock-rate for the runner. connectLink parses the
 * target text, connects it through TSerialLinks, and reports the endpoint on standard error.
 */
#include "Runner_Links.h"

#include "Runner_Options.h"
#include "Serial_Links.h"
#include "Serial_Target.h"

#include <csignal>
#include <cstdio>

namespace runner {

std::optional<std::string> connectLink(TSerialLinks& links, int channel, const std::string& text) {
  const std::optional<TSerialTarget> target = TSerialTarget::parse(text);
  // A text that parses but names no kind of link is rejected like a malformed one.
  if (!target || target->kind == TSerialTarget::TKind::None)
    return "not a connection (file:IN[,OUT], tcp:PORT[,telnet] or pty): " + text;
  if (std::optional<std::string> error = links.connect(channel, *target)) return error;
  // A peer that goes away must not end the runner by a signal; the write
  // reports it instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::fprintf(stderr, "tessaline-run: serial channel %d is on %s\n", channel, links.where(channel).c_str());
  if (channel == 0) std::fprintf(stderr, "tessaline-run: the console terminal gets nothing from channel 0\n");
  return std::nullopt;
}

std::optional<double> parseClockRate(const std::string& text) {
  const std::optional<uint64_t> hz = parseCount(text, 1'000'000'000);
  // parseCount rejects anything above 10^9, and the minimum is checked after it: "999" fails,
  // while "18432000" passes.
  if (!hz || *hz < 1000) return std::nullopt;
  return double(*hz);
}

}  // namespace runner
