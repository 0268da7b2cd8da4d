// SPDX-License-Identifier: MIT
// Where the renderer puts an update's bytes together. Before each piece
// it writes, a writer makes room for the most that piece can take (room);
// the bytes then go in without a check each. The storage is the renderer's
// own and kept from one update to the next, so an update neither allocates
// nor clears memory; what was put is appended to the caller's string at the
// end.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace terminal {

// The most bytes of a number written as a parameter (any int).
inline constexpr std::size_t kMaxNumberBytes = 11;

// "00" to "99", one after another.
inline constexpr auto kTwoDigits = [] {
  std::array<char, 200> digits{};
  for (int n = 0; n < 100; ++n) {
    digits[2 * n] = static_cast<char>('0' + n / 10);
    digits[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return digits;
}();

// Writes n in decimal at `at` (room for kMaxNumberBytes); returns where it
// ends. Rows, columns and colour components have one or two digits nearly
// always; those come from a table.
inline char* putDecimal(char* at, int n) {
  if (n < 0 || n >= 100) return std::to_chars(at, at + kMaxNumberBytes, n).ptr;
  if (n < 10) {
    *at = static_cast<char>('0' + n);
    return at + 1;
  }
  std::memcpy(at, &kTwoDigits[2 * static_cast<std::size_t>(n)], 2);
  return at + 2;
}

class Bytes {
 public:
  Bytes() = default;
  // What is being put together belongs to one update of one renderer: a
  // copy starts empty.
  Bytes(const Bytes&) {}
  Bytes& operator=(const Bytes&) {
    at_ = data_.get();
    return *this;
  }

  void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) grow(n);
  }

  void put(char c) { *at_++ = c; }
  void put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void put(char c, std::size_t count) {
    std::memset(at_, c, count);
    at_ += count;
  }
  void putNumber(int n) { at_ = putDecimal(at_, n); }

  // For a loop that puts many bytes through a pointer of its own: where the
  // next byte goes, and, when the loop is done, where its bytes end.
  char* at() { return at_; }
  void setAt(char* at) { at_ = at; }

  // Appends what was put to `out`, and starts again.
  void moveTo(std::string& out) {
    out.append(data_.get(), at_);
    at_ = data_.get();
  }

 private:
  // The storage grows to at least twice its size, uninitialised; what was
  // put stays.
  void grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(at_ - data_.get());
    const std::size_t size = std::max(
        {2 * static_cast<std::size_t>(end_ - data_.get()), used + n, std::size_t{kInitialBytes}});
    std::unique_ptr<char[]> grown(new char[size]);
    if (used > 0) std::memcpy(grown.get(), data_.get(), used);
    data_ = std::move(grown);
    at_ = data_.get() + used;
    end_ = data_.get() + size;
  }

  // Enough for most updates: a full screen of text in two colours.
  static constexpr std::size_t kInitialBytes = 8192;

  std::unique_ptr<char[]> data_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace terminal
