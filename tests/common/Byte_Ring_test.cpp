// The ring against a deque, through every mix of single bytes and spans and
// across many wraps of a small capacity.
#include "Byte_Ring.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace {

TEST(ByteRing, BehavesLikeABoundedQueueAcrossWraps) {
  for (size_t capacity : {1u, 2u, 7u, 64u}) {
    TByteRing ring(capacity);
    std::deque<uint8_t> model;
    std::mt19937 random{uint32_t(capacity)};
    uint8_t next = 0;
    for (int i = 0; i < 20000; ++i) {
      switch (random() % 4) {
        case 0: {
          const bool taken = ring.push(next);
          EXPECT_EQ(taken, model.size() < capacity);
          if (taken) model.push_back(next);
          ++next;
          break;
        }
        case 1:
          if (!model.empty()) {
            ASSERT_EQ(ring.pop(), model.front());
            model.pop_front();
          }
          break;
        case 2: {  // the host fills part of the free span
          const auto span = ring.writeSpan();
          ASSERT_LE(span.size(), ring.room());
          EXPECT_TRUE(span.size() != 0 || ring.room() == 0);
          const size_t n = span.empty() ? 0 : random() % (span.size() + 1);
          for (size_t k = 0; k < n; ++k) model.push_back(span[k] = next++);
          ring.commit(n);
          break;
        }
        case 3: {  // the host drains part of the oldest span
          const auto span = ring.readSpan();
          EXPECT_TRUE(span.size() != 0 || ring.empty());
          const size_t n = span.empty() ? 0 : random() % (span.size() + 1);
          for (size_t k = 0; k < n; ++k) {
            ASSERT_EQ(span[k], model.front());
            model.pop_front();
          }
          ring.consume(n);
          break;
        }
      }
      ASSERT_EQ(ring.size(), model.size());
    }
  }
}

}  // namespace
