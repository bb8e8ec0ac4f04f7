// The QTimer-backed machine timers: periodic ticks never before their time,
// handlers that stop, re-time or clear their own timer.
#include "Qt_Timer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <vector>

TEST(QtTimer, PeriodicTicksComeNoEarlierThanTheirInterval) {
  for (const uint32_t interval : {2u, 12u}) {  // a short period kept exactly and an ordinary one
    SCOPED_TRACE(interval);
    TQtTimerFactory factory;
    const std::unique_ptr<TTimer> timer = factory.createTimer();
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    timer->setInterval(interval);
    timer->setHandler([&] { ticks.push_back(clock.nsecsElapsed()); });
    clock.start();
    timer->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 5; }, 5000));
    timer->stop();
    const size_t seen = ticks.size();
    QTest::qWait(3 * int(interval));
    EXPECT_EQ(ticks.size(), seen) << "a stopped timer does not fire";
    // Each tick is due one interval after the previous one was due.
    for (size_t i = 0; i < 5; ++i) EXPECT_GE(ticks[i], qint64(i + 1) * interval * 1000000) << i;
  }
}

TEST(QtTimer, HandlerMayStopRetimeOrClearItsOwnTimer) {
  TQtTimerFactory factory;
  const std::unique_ptr<TTimer> timer = factory.createTimer();
  int calls = 0;
  // Like the run control ending a run: stop and drop the handler from inside it.
  timer->setInterval(1);
  timer->setHandler([&] {
    ++calls;
    timer->stop();
    timer->setHandler(nullptr);
  });
  timer->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 2000));
  QTest::qWait(10);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(timer->active());

  // Like a run slice: stop, work, start again, so the next tick counts from now.
  calls = 0;
  timer->setInterval(2);
  timer->setHandler([&] {
    timer->stop();
    if (++calls < 3) timer->start();
  });
  timer->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls >= 3; }, 2000));
  QTest::qWait(10);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(timer->active());

  // A new interval re-arms a running timer.
  calls = 0;
  timer->setHandler([&] { ++calls; });
  timer->setInterval(60000);
  timer->start();
  timer->setInterval(1);
  EXPECT_EQ(timer->interval(), 1u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 2000));
  timer->stop();
}

TEST(QtTimer, TellsAndTakesTheTimeLeftForSnapshots) {
  TQtTimerFactory factory;
  const std::unique_ptr<TTimer> timer = factory.createTimer();
  EXPECT_EQ(timer->remainingTime(), -1);
  timer->setInterval(1000);
  timer->start();
  const int64_t left = timer->remainingTime();
  EXPECT_GT(left, 900);
  EXPECT_LE(left, 1000);

  // Re-armed for 20 ms, then periodic at its interval again.
  QElapsedTimer clock;
  std::vector<qint64> ticks;
  timer->setHandler([&] { ticks.push_back(clock.nsecsElapsed()); });
  clock.start();
  timer->startRemaining(20);
  EXPECT_LE(timer->remainingTime(), 20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ticks.empty(); }, 5000));
  EXPECT_GE(ticks[0], 20 * 1000000);
  EXPECT_LT(ticks[0], 1000 * 1000000) << "the first tick came after the time left, not a whole interval";
  EXPECT_GT(timer->remainingTime(), 500) << "then a whole interval";
  timer->stop();
  EXPECT_EQ(timer->remainingTime(), -1);
}
