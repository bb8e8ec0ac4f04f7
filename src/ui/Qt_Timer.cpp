#include "Qt_Timer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int64_t Millisecond = 1000000;
// How far ahead of its due time a short-period timer wakes up.
constexpr int64_t WakeAhead = 700000;
// The last stretch before the due time is waited out on the clock.
constexpr int64_t SpinMargin = 200000;

}  // namespace

int64_t TQtTimer::now() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer c;
    c.start();
    return c;
  }();
  return clock.nsecsElapsed();
}

TQtTimer::TQtTimer() {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

void TQtTimer::start() {
  ++generation_;
  active_ = true;
  due_ = now() + int64_t(interval_) * Millisecond;
  arm();
}

void TQtTimer::stop() {
  ++generation_;
  active_ = false;
  timer_.stop();
}

int64_t TQtTimer::remainingTime() const {
  if (!active_) return -1;
  const int64_t left = due_ - now();
  return left <= 0 ? 0 : (left + Millisecond - 1) / Millisecond;
}

void TQtTimer::startRemaining(uint32_t milliseconds) {
  ++generation_;
  active_ = true;
  due_ = now() + int64_t(milliseconds) * Millisecond;
  arm();
}

void TQtTimer::setInterval(uint32_t milliseconds) {
  interval_ = milliseconds;
  if (active_) start();
}

void TQtTimer::arm() {
  const int64_t left = due_ - now();
  int64_t wait;
  if (interval_ <= ShortInterval)
    wait = (left - WakeAhead) / Millisecond;  // wake early, wait out the rest in fire()
  else
    wait = (left + Millisecond - 1) / Millisecond;  // never before the due time
  timer_.start(static_cast<int>(std::max<int64_t>(wait, 0)));
}

void TQtTimer::fire() {
  if (!active_) return;
  const int64_t t = now();
  if (t < due_) {
    if (due_ - t > WakeAhead + Millisecond) {  // woken far too early: sleep again
      arm();
      return;
    }
    // Sleep to just before the due time (the system's sleep is far finer
    // than Qt's millisecond), then watch the clock for the rest.
    if (due_ - t > SpinMargin) std::this_thread::sleep_for(std::chrono::nanoseconds(due_ - t - SpinMargin));
    while (now() < due_) {
    }
  }
  const uint64_t generation = generation_;
  if (handler_) {
    // The handler may replace or clear itself (the run control does when a
    // slice ends the run), so it runs from a copy.
    const THandler handler = handler_;
    handler();
  }
  if (!active_ || generation != generation_) return;  // stopped or re-armed by the handler
  // Periodic: the next tick follows one interval after this one was due; a
  // timer that fell behind by more than a period starts counting afresh.
  const int64_t period = int64_t(interval_) * Millisecond;
  due_ += period;
  const int64_t after = now();
  if (due_ < after) due_ = after + period;
  arm();
}
