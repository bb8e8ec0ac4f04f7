// The machine's timers on the Qt event loop: every TTimer the core asks for is
// a precise QTimer firing on the user-interface thread (the run timer's 2 ms
// period must not be rounded to the coarse timers' 5 % slack).
#pragma once

#include "Timer.h"

#include <QTimer>

class TQtTimer : public TTimer {
 public:
  TQtTimer();

  void start() override { timer_.start(); }
  void stop() override { timer_.stop(); }
  bool active() const override { return timer_.isActive(); }
  // QTimer::setInterval re-arms a running timer with the new interval.
  void setInterval(uint32_t milliseconds) override { timer_.setInterval(static_cast<int>(milliseconds)); }
  uint32_t interval() const override { return static_cast<uint32_t>(timer_.interval()); }
  void setHandler(THandler handler) override { handler_ = std::move(handler); }

 private:
  void fire();

  QTimer timer_;
  THandler handler_;
};

class TQtTimerFactory : public TTimerFactory {
 public:
  std::unique_ptr<TTimer> createTimer() override { return std::make_unique<TQtTimer>(); }
};
