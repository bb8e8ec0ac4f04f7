// A fixed-capacity FIFO of bytes. The storage is allocated once, when the
// ring is made; pushing and popping never allocate, so the processor's
// serial hooks can use it. The host side moves bytes in and out in
// contiguous spans (writeSpan/commit, readSpan/consume).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class TByteRing {
 public:
  explicit TByteRing(size_t capacity) : data_(std::make_unique<uint8_t[]>(capacity)), capacity_(capacity) {}

  size_t capacity() const { return capacity_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t room() const { return capacity_ - size_; }

  // Appends one byte; returns false (and drops it) when the ring is full.
  bool push(uint8_t b) {
    if (size_ == capacity_) return false;
    data_[wrap(head_ + size_)] = b;
    ++size_;
    return true;
  }
  // Takes the oldest byte; the ring must not be empty.
  uint8_t pop() {
    const uint8_t b = data_[head_];
    head_ = wrap(head_ + 1);
    --size_;
    return b;
  }

  // The free space behind the newest byte, as far as it runs without
  // wrapping; commit(n) makes n bytes written there part of the ring.
  std::span<uint8_t> writeSpan() {
    const size_t tail = wrap(head_ + size_);
    const size_t length = tail >= head_ && size_ != capacity_ ? capacity_ - tail : room();
    return {data_.get() + tail, length};
  }
  void commit(size_t n) { size_ += n; }

  // The oldest bytes as far as they run without wrapping; consume(n) drops
  // n of them.
  std::span<const uint8_t> readSpan() const {
    const size_t length = head_ + size_ <= capacity_ ? size_ : capacity_ - head_;
    return {data_.get() + head_, length};
  }
  void consume(size_t n) {
    head_ = wrap(head_ + n);
    size_ -= n;
  }

  void clear() { head_ = size_ = 0; }

 private:
  size_t wrap(size_t i) const { return i >= capacity_ ? i - capacity_ : i; }

  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_;
  size_t head_ = 0;
  size_t size_ = 0;
};
