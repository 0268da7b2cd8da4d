// SPDX-License-Identifier: MIT
#include "terminal/restore_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "terminal/output/modes.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/time.h>
#endif

namespace {

using terminal::RestoreSlot;

// --- Publications a reader can check on its own --------------------------------
// Publication k: its number in the first four bytes, then bytes that depend
// on k and on their place, and a length that depends on k. A copy torn
// between two publications, or cut short, or shifted, fails the check.
constexpr std::size_t kRaceCapacity = 61;  // the last word half full
using RaceSlot = RestoreSlot<kRaceCapacity>;

std::size_t lengthOf(std::uint32_t k) { return 4 + k % (kRaceCapacity - 3); }

char byteOf(std::uint32_t k, std::size_t i) {
  return static_cast<char>(i < 4 ? k >> (8 * i) : k * 7 + i * 13);
}

std::string publication(std::uint32_t k) {
  std::string bytes(lengthOf(k), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = byteOf(k, i);
  return bytes;
}

// The k of a whole publication, or nothing.
std::optional<std::uint32_t> check(const char* bytes, std::size_t length) {
  if (length < 4) return std::nullopt;
  std::uint32_t k = 0;
  for (std::size_t i = 0; i < 4; ++i)
    k |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  if (length != lengthOf(k)) return std::nullopt;
  for (std::size_t i = 4; i < length; ++i) {
    if (bytes[i] != byteOf(k, i)) return std::nullopt;
  }
  return k;
}

std::string readAll(const RaceSlot& slot) {
  char bytes[RaceSlot::kCapacity];
  return std::string(bytes, slot.read(bytes));
}

// What a reader gets after a run of publishes, on one thread: the last one,
// whole, whatever its length (a word boundary or not, the whole capacity);
// nothing before the first and after a withdrawal.
TEST(RestoreSlot, ReadsBackTheLastPublication) {
  const std::string full(kRaceCapacity, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> publishes;  // in order; empty: withdraw()
    std::string want;
  };
  const Case cases[] = {
      {"nothing published", {}, ""},
      {"one byte", {"a"}, "a"},
      {"one word", {"12345678"}, "12345678"},
      {"a word and a byte", {"123456789"}, "123456789"},
      {"the whole capacity", {full}, full},
      {"a shorter one after a longer", {full, "\x1b[0m"}, "\x1b[0m"},
      {"a longer one after a shorter", {"ab", full}, full},
      {"three, into both buffers", {"one", "two", "three"}, "three"},
      {"withdrawn", {"abc", ""}, ""},
      {"published again after a withdrawal", {"abc", "", "de"}, "de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceSlot slot;
    for (const std::string& bytes : c.publishes) {
      if (bytes.empty()) {
        slot.withdraw();
      } else {
        slot.publish(bytes);
      }
    }
    EXPECT_EQ(readAll(slot), c.want);
  }
}

// A writer publishing as fast as it can against a reader on another thread
// (the Windows console's control handler): every copy the reader gets is one
// whole publication, never older than the one before it.
TEST(RestoreSlot, ReaderOnAnotherThreadNeverSeesATornCopy) {
  constexpr int kReads = 20000;              // successful reads the reader makes
  constexpr int kDistinct = 100;             // ... seeing at least this many publications
  constexpr std::uint32_t kMost = 1u << 24;  // publishes at most
  RaceSlot slot;
  slot.publish(publication(0));
  std::atomic<bool> go{false};
  std::atomic<bool> readerDone{false};
  std::atomic<bool> writerDone{false};

  std::thread writer([&] {
    while (!go.load()) {
    }
    for (std::uint32_t k = 1; k < kMost && !readerDone.load(std::memory_order_relaxed); ++k) {
      slot.publish(publication(k));
    }
    writerDone = true;
  });

  int reads = 0;
  int empty = 0;
  int distinct = 0;
  std::vector<std::string> torn;
  std::uint32_t last = 0;
  bool wentBack = false;
  go = true;
  while (reads < kReads || (distinct < kDistinct && !writerDone.load())) {
    char bytes[RaceSlot::kCapacity];
    const std::size_t length = slot.read(bytes);
    if (length == 0) {
      ++empty;
      continue;
    }
    ++reads;
    const std::optional<std::uint32_t> k = check(bytes, length);
    if (!k) {
      if (torn.size() < 5) torn.emplace_back(bytes, length);
      continue;
    }
    if (*k < last) wentBack = true;
    if (*k != last) ++distinct;
    last = *k;
  }
  readerDone = true;
  writer.join();

  EXPECT_TRUE(torn.empty()) << torn.size() << " torn copies, the first "
                            << testing::PrintToString(torn.front());
  EXPECT_FALSE(wentBack);
  // Giving up needs a writer that publishes twice during every one of a
  // hundred copies in a row.
  EXPECT_LT(empty, reads / 10) << "reads that gave up";
  EXPECT_GE(distinct, kDistinct) << "the writer and the reader hardly overlapped";
}

#ifndef _WIN32
// A signal handler on the writer's own thread: it may interrupt a publish
// anywhere, and the writer cannot finish until it returns. It must find the
// publication before, or the new one, whole, at once: never nothing.
RaceSlot gInterrupted;
std::atomic<int> gHandlerReads{0};
std::atomic<int> gHandlerEmpty{0};
std::atomic<int> gHandlerTorn{0};

void readInHandler(int) {
  char bytes[RaceSlot::kCapacity];
  const std::size_t length = gInterrupted.read(bytes);
  if (length == 0) {
    ++gHandlerEmpty;
  } else if (!check(bytes, length)) {
    ++gHandlerTorn;
  }
  ++gHandlerReads;
}

TEST(RestoreSlot, SignalHandlerInterruptingThePublishFindsAWholeCopy) {
  constexpr int kInterruptions = 300;
  constexpr std::uint32_t kMost = 1u << 26;  // publishes at most
  gInterrupted.publish(publication(0));
  struct sigaction action {};
  action.sa_handler = readInHandler;
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
  itimerval every{{0, 50}, {0, 50}};  // as often as the system will
  itimerval stopped{};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  std::uint32_t k = 1;
  for (; k < kMost && gHandlerReads.load() < kInterruptions; ++k) {
    gInterrupted.publish(publication(k));
  }
  setitimer(ITIMER_REAL, &stopped, nullptr);
  sigaction(SIGALRM, &before, nullptr);

  EXPECT_GE(gHandlerReads.load(), kInterruptions) << "after " << k << " publishes";
  EXPECT_EQ(gHandlerEmpty.load(), 0);
  EXPECT_EQ(gHandlerTorn.load(), 0);
}
#endif

// --- The slot the program keeps holds every restore the modes build -----------
// kLongestRestore is the longest of them, over every profile and state that
// changes them: not one byte is ever cut off.
TEST(RestoreSlot, TheModesLongestRestoreIsTheLongestTheyBuild) {
  using terminal::CursorShapes;
  using terminal::Profile;
  using terminal::TerminalModes;
  std::size_t longest = 0;
  const std::optional<int> styles[] = {std::nullopt, 0, 1, 2, 3, 4, 5, 6, 7, 10, -1, 1 << 30};
  for (const CursorShapes shapes : {CursorShapes::Decscusr, CursorShapes::LinuxConsole}) {
    for (int flags = 0; flags < 16; ++flags) {
      const Profile profile{.screen = true,
                            .rawInput = true,
                            .cursorShapes = shapes,
                            .keypadModes = (flags & 1) != 0,
                            .askCursorStyle = (flags & 1) != 0,
                            .metaSendsEscape = (flags & 2) != 0,
                            .swappedStyleAnswer = (flags & 4) != 0};
      const bool entered = (flags & 8) != 0;
      for (const std::optional<int> style : styles) {
        TerminalModes modes(profile);
        std::string out;
        if (entered) modes.enter(out);
        if (style) modes.cursorStyleReported(*style);
        const std::string restore = modes.restoreBytes();
        SCOPED_TRACE(testing::PrintToString(restore));
        EXPECT_LE(restore.size(), TerminalModes::kLongestRestore);
        longest = std::max(longest, restore.size());
      }
    }
  }
  EXPECT_EQ(longest, TerminalModes::kLongestRestore);
}

// A style the terminal cannot have reported leaves the one before.
TEST(RestoreSlot, ReportedStylesOutsideDecscusrAreIgnored) {
  terminal::TerminalModes modes(terminal::Profile{.screen = true, .rawInput = true});
  modes.cursorStyleReported(4);
  for (int style : {7, 12, -1, 1 << 30}) {
    modes.cursorStyleReported(style);
    EXPECT_NE(modes.restoreBytes().find("\x1b[4 q"), std::string::npos) << style;
  }
}

}  // namespace
