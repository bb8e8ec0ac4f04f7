#include "Runner_Links.h"

#include "Runner_Options.h"
#include "Serial_Spec.h"
#include "System_InOut.h"

#include <csignal>
#include <cstdio>
#include <thread>

namespace runner {

TRunnerLinks::~TRunnerLinks() { detach(); }

bool TRunnerLinks::open(int channel, const std::string& text, std::string& error) {
  const std::optional<TSerialSpec> spec = TSerialSpec::parse(text);
  if (!spec || spec->kind == TSerialSpec::TKind::None) {
    error = "not a connection (file:IN[,OUT], tcp:PORT[,telnet] or pty): " + text;
    return false;
  }
  std::unique_ptr<TSerialEndpoint> endpoint = spec->open(error);
  if (!endpoint) return false;
  // A peer that goes away must not end the runner by a signal; the write
  // reports it instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::fprintf(stderr, "tessaline-run: serial channel %d is on %s\n", channel, endpoint->name().c_str());
  if (channel == 0) std::fprintf(stderr, "tessaline-run: the console terminal gets nothing from channel 0\n");
  links_[channel & 1] = std::make_unique<TSerialLink>(std::move(endpoint));
  return true;
}

void TRunnerLinks::attach(TSystemInOut& inOut) {
  inOut_ = &inOut;
  for (int channel = 0; channel < 2; ++channel)
    if (links_[channel]) inOut.setLink(channel, links_[channel].get());
  for (auto& link : links_)
    if (link) link->pump();  // what is already waiting is there at the first step
}

void TRunnerLinks::detach() {
  if (!inOut_) return;
  for (int channel = 0; channel < 2; ++channel)
    if (links_[channel]) inOut_->setLink(channel, nullptr);
  inOut_ = nullptr;
}

void TRunnerLinks::pace(double clockRate, uint64_t clocksNow) {
  paced_ = true;
  pacer_.setClockRate(clockRate);
  start_ = std::chrono::steady_clock::now();
  pacer_.start(0, clocksNow);
}

std::optional<TFileError> TRunnerLinks::afterSlice(uint64_t clocksNow) {
  for (auto& link : links_) {
    if (!link) continue;
    link->pump();
    if (std::optional<TFileError> e = link->endpoint().takeError()) return e;
  }
  if (paced_) {
    const auto now = std::chrono::steady_clock::now() - start_;
    const uint64_t wait =
        pacer_.delayAfter(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()), clocksNow);
    if (wait != 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  }
  return std::nullopt;
}

std::optional<TFileError> TRunnerLinks::drain(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    bool pending = false;
    for (auto& link : links_) {
      if (!link) continue;
      link->pump();
      if (std::optional<TFileError> e = link->endpoint().takeError()) return e;
      pending = pending || link->outboundSize() != 0;
    }
    if (!pending || std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::optional<double> parseClockRate(const std::string& text) {
  const std::optional<uint64_t> hz = parseCount(text, 1'000'000'000);
  if (!hz || *hz < 1000) return std::nullopt;
  return double(*hz);
}

}  // namespace runner
