// SPDX-License-Identifier: MIT
// The bytes that hand the screen back when the program is ended from
// outside. The main thread publishes them whenever they change; a
// last-resort path reads them at any moment: a signal handler that
// interrupted the main thread, perhaps in the middle of a publish, or the
// Windows console's control handler, which runs on a thread of its own.
//
// Two buffers, each guarded by a sequence number that is odd while the
// buffer is written (a seqlock), and an index saying which one is
// published. A publish fills the buffer that is not published and then
// points the index at it, so a reader that interrupted the writer finds
// the published buffer whole at the first try. A reader on another thread
// may find the buffer it picked being filled by a later publish: the
// sequence number tells it, and it tries again. The bytes are held in
// lock-free atomic words, so neither side locks or calls anything, and
// reading is async-signal-safe.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace terminal {

template <std::size_t Capacity>
class RestoreSlot {
 public:
  static constexpr std::size_t kCapacity = Capacity;
  // How often a reader on another thread tries before it gives up: only a
  // writer that publishes twice during each of its copies keeps it out.
  static constexpr int kReadTries = 100;

  // --- The writer: one thread ------------------------------------------------
  // Publishes these bytes; at most kCapacity of them.
  void publish(std::string_view bytes) {
    assert(bytes.size() <= kCapacity);
    const std::size_t length = std::min(bytes.size(), kCapacity);
    const std::uint32_t next = 1 - current_.load(std::memory_order_relaxed);
    Buffer& b = buffers_[next];
    const std::uint32_t sequence = b.sequence.load(std::memory_order_relaxed);
    b.sequence.store(sequence + 1, std::memory_order_relaxed);
    // The release stores below keep the odd number ahead of every change: a
    // reader that sees a change sees the number move when it checks.
    b.length.store(static_cast<std::uint32_t>(length), std::memory_order_release);
    for (std::size_t i = 0; i * 8 < length; ++i) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i * 8, std::min<std::size_t>(8, length - i * 8));
      b.words[i].store(word, std::memory_order_release);
    }
    b.sequence.store(sequence + 2, std::memory_order_release);
    current_.store(next, std::memory_order_release);
  }
  // Nothing to hand back.
  void withdraw() { publish({}); }

  // --- A reader: any thread, or a signal handler -----------------------------
  // Copies the published bytes to `out` (room for kCapacity) and returns how
  // many there are: 0 when nothing is published. Async-signal-safe.
  std::size_t read(char* out) const {
    for (int tries = 0; tries < kReadTries; ++tries) {
      const Buffer& b = buffers_[current_.load(std::memory_order_acquire)];
      const std::uint32_t sequence = b.sequence.load(std::memory_order_acquire);
      if (sequence % 2 != 0) continue;
      const std::size_t length =
          std::min<std::size_t>(b.length.load(std::memory_order_acquire), kCapacity);
      for (std::size_t i = 0; i * 8 < length; ++i) {
        const std::uint64_t word = b.words[i].load(std::memory_order_acquire);
        std::memcpy(out + i * 8, &word, std::min<std::size_t>(8, length - i * 8));
      }
      // The acquire loads keep this one after them.
      if (b.sequence.load(std::memory_order_relaxed) == sequence) return length;
    }
    return 0;
  }

 private:
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                std::atomic<std::uint32_t>::is_always_lock_free);

  struct Buffer {
    std::atomic<std::uint32_t> sequence{0};                  // odd while the buffer is written
    std::atomic<std::uint32_t> length{0};                    // how many bytes it holds
    std::atomic<std::uint64_t> words[(Capacity + 7) / 8]{};  // the bytes, eight to a word
  };

  Buffer buffers_[2];
  std::atomic<std::uint32_t> current_{0};  // the buffer published
};

}  // namespace terminal
