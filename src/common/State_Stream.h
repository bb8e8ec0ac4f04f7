// The byte streams machine snapshots are written to and read from.
//
// Every value is stored little-endian with a fixed width; booleans are one
// byte, 0 or 1; strings and byte blocks carry a 32-bit length first. Each
// machine object writes one section: a four-letter tag, the section's length
// and its fields in a fixed order (see docs/snapshot.md).
//
// The reader checks as it goes: a value past the end, a boolean that is
// neither 0 nor 1, a value outside what the field may hold or a section whose
// tag or length does not match throws TStateFormatError. Loading therefore
// reads a snapshot completely into a scratch machine first and touches the
// running one only when that succeeded.
#pragma once

#include "Timer.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TStateFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStateWriter {
 public:
  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void u64(uint64_t v) { put(v, 8); }
  void i32(int32_t v) { put(uint32_t(v), 4); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void block(std::span<const uint8_t> data) {
    u32(uint32_t(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  void string(std::string_view s) { block({reinterpret_cast<const uint8_t*>(s.data()), s.size()}); }
  // A timer of the timer seam: running or not, its interval, and the time
  // left until it fires.
  void timer(const TTimer& t) {
    const int64_t remaining = t.remainingTime();
    boolean(remaining >= 0);
    u32(t.interval());
    u32(remaining >= 0 ? uint32_t(remaining) : 0);
  }

  // A timer whose interval is fixed by the machine: running or not, and the
  // time left until it fires.
  void fixedTimer(const TTimer& t) {
    const int64_t remaining = t.remainingTime();
    boolean(remaining >= 0);
    u32(remaining >= 0 ? uint32_t(remaining) : 0);
  }
  // A path as the machine holds it, made absolute, so the snapshot names the
  // same file wherever it is loaded.
  void path(const std::string& p);

  // Sections: begin writes the tag and a length to be filled in by end.
  void beginSection(const char (&tag)[5]) {
    bytes_.insert(bytes_.end(), tag, tag + 4);
    sectionStart_ = bytes_.size();
    u32(0);
  }
  void endSection() {
    const uint32_t length = uint32_t(bytes_.size() - sectionStart_ - 4);
    for (int i = 0; i < 4; ++i) bytes_[sectionStart_ + size_t(i)] = uint8_t(length >> (8 * i));
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  void put(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }

  std::vector<uint8_t> bytes_;
  size_t sectionStart_ = 0;
};

class TStateReader {
 public:
  explicit TStateReader(std::span<const uint8_t> data) : data_(data) {}

  uint8_t u8() { return uint8_t(get(1)); }
  uint16_t u16() { return uint16_t(get(2)); }
  uint32_t u32() { return uint32_t(get(4)); }
  uint64_t u64() { return get(8); }
  int32_t i32() { return int32_t(uint32_t(get(4))); }
  bool boolean() {
    const uint8_t v = u8();
    if (v > 1) throw TStateFormatError("a flag holds " + std::to_string(v));
    return v != 0;
  }
  // A value that must lie in [low, high].
  uint32_t u32In(uint32_t low, uint32_t high, const char* what) {
    const uint32_t v = u32();
    if (v < low || v > high) throw TStateFormatError(std::string(what) + " out of range: " + std::to_string(v));
    return v;
  }
  std::span<const uint8_t> block(size_t maxSize) {
    const uint32_t n = u32();
    if (n > maxSize || n > remaining()) throw TStateFormatError("a data block is longer than its field allows");
    const std::span<const uint8_t> out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  // Copies a block of exactly `into.size()` bytes.
  void blockInto(std::span<uint8_t> into) {
    const std::span<const uint8_t> b = block(into.size());
    if (b.size() != into.size()) throw TStateFormatError("a data block has the wrong length");
    if (!b.empty()) std::memcpy(into.data(), b.data(), b.size());
  }
  std::string string(size_t maxSize = 1u << 16) {
    const std::span<const uint8_t> b = block(maxSize);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  }
  struct TTimerState {
    bool active = false;
    uint32_t interval = 0;
    uint32_t remaining = 0;
  };
  // A timer whose interval the machine chooses in [lowest, highest]; the
  // time left is at most the interval.
  TTimerState timerState(uint32_t lowest, uint32_t highest, const char* what) {
    TTimerState t;
    t.active = boolean();
    t.interval = u32In(lowest, highest, what);
    t.remaining = u32In(0, t.interval, what);
    return t;
  }
  // A timer of fixed interval: only whether it runs and the time left.
  TTimerState fixedTimerState(uint32_t interval, const char* what) {
    TTimerState t;
    t.active = boolean();
    t.interval = interval;
    t.remaining = u32In(0, interval, what);
    return t;
  }
  // Re-arms t as saved: stopped, or firing after the remaining time and then
  // every interval.
  static void restoreTimer(TTimer& t, const TTimerState& s) {
    t.stop();
    t.setInterval(s.interval);
    if (s.active) t.startRemaining(s.remaining);
  }
  void fixedTimer(TTimer& t, uint32_t interval, const char* what) { restoreTimer(t, fixedTimerState(interval, what)); }

  // A path from the snapshot: a relative one is taken from the snapshot's
  // folder (the base folder), never from the current directory.
  std::string path();
  void setBaseFolder(std::string folder) { baseFolder_ = std::move(folder); }

  void beginSection(const char (&tag)[5]) {
    if (remaining() < 8 || std::memcmp(data_.data() + pos_, tag, 4) != 0)
      throw TStateFormatError(std::string("section \"") + tag + "\" missing");
    pos_ += 4;
    const uint32_t length = u32();
    if (length > remaining()) throw TStateFormatError(std::string("section \"") + tag + "\" is cut short");
    sectionEnd_ = pos_ + length;
    sectionTag_ = tag;
  }
  void endSection() {
    if (pos_ != sectionEnd_)
      throw TStateFormatError("section \"" + sectionTag_ + "\" has " +
                              (pos_ < sectionEnd_ ? "bytes left over" : "too few bytes"));
  }

  size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ == data_.size(); }

 private:
  uint64_t get(int width) {
    if (remaining() < size_t(width)) throw TStateFormatError("the data ends in the middle of a value");
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint64_t(data_[pos_ + size_t(i)]) << (8 * i);
    pos_ += size_t(width);
    return v;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  size_t sectionEnd_ = 0;
  std::string sectionTag_;
  std::string baseFolder_;
};
