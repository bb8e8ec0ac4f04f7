#include "Qt_Timer.h"

TQtTimer::TQtTimer() {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(1000);
  QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

void TQtTimer::fire() {
  if (!handler_) return;
  // The handler may replace or clear itself (the run control does when a
  // slice ends the run), so it runs from a copy.
  const THandler handler = handler_;
  handler();
}
