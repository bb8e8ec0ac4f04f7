// The machine's timers on the Qt event loop: every TTimer the core asks for
// fires on the user-interface thread.
//
// Each timer keeps its own due time in nanoseconds and arms a single-shot
// precise QTimer for it. Qt rounds a wait up to whole milliseconds and the
// system wakes a sleeping thread a little late, which for the run timer's
// 2 ms period would cost a good part of the emulation speed; a short-period
// timer (ShortInterval or less) therefore wakes ahead of its due time, sleeps
// to just before it and waits out the last fraction of a millisecond on the
// clock, so it fires neither early nor late.
#pragma once

#include "Timer.h"

#include <QElapsedTimer>
#include <QTimer>

class TQtTimer : public TTimer {
 public:
  // Periods up to this many milliseconds are kept exactly.
  static constexpr uint32_t ShortInterval = 5;

  TQtTimer();

  void start() override;
  void stop() override;
  bool active() const override { return active_; }
  // Re-arms a running timer with the new interval.
  void setInterval(uint32_t milliseconds) override;
  uint32_t interval() const override { return interval_; }
  void setHandler(THandler handler) override { handler_ = std::move(handler); }
  // Machine snapshots: the whole milliseconds left (rounded up), and
  // re-arming for them.
  int64_t remainingTime() const override;
  void startRemaining(uint32_t milliseconds) override;

 private:
  void arm();
  void fire();
  static int64_t now();

  QTimer timer_;
  THandler handler_;
  bool active_ = false;
  uint32_t interval_ = 1000;
  int64_t due_ = 0;  // ns on the shared clock
  // Changes with every start, stop and re-timing, so fire() knows whether the
  // handler re-armed the timer itself.
  uint64_t generation_ = 0;
};

class TQtTimerFactory : public TTimerFactory {
 public:
  std::unique_ptr<TTimer> createTimer() override { return std::make_unique<TQtTimer>(); }
};
