// SPDX-License-Identifier: MIT
// The in-memory terminal the console's tests and the benchmarks run on: its
// keys must come the way a keyboard's do, or every test on it tests
// something else.
#include "support/memory_terminal.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"

namespace {

using console::Key;
using test::MemoryTerminal;
namespace key = console::key;

// What the console does with the terminal's keys, one call at a time, and
// what it must find.
enum class Op { Queued, Peek, Next, Discard, BatchesUsed, KeysLeft };
struct Step {
  Op op;
  Key expected;  // keyQueued() as 0 or 1, the key, or the count; nothing for Discard
};

Step queued(bool yes) { return {Op::Queued, yes ? 1 : 0}; }
Step peek(Key k) { return {Op::Peek, k}; }
Step next(Key k) { return {Op::Next, k}; }
Step discard() { return {Op::Discard, 0}; }
Step batchesUsed(int n) { return {Op::BatchesUsed, n}; }
Step keysLeft(int n) { return {Op::KeysLeft, n}; }

void run(MemoryTerminal& terminal, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    const Step& s = steps[i];
    switch (s.op) {
      case Op::Queued:
        EXPECT_EQ(terminal.keyQueued(), s.expected == 1);
        break;
      case Op::Peek:
        EXPECT_EQ(terminal.peek(), s.expected);
        break;
      case Op::Next:
        EXPECT_EQ(terminal.next(), s.expected);
        break;
      case Op::Discard:
        terminal.discardKeys();
        break;
      case Op::BatchesUsed:
        EXPECT_EQ(terminal.batchesUsed(), static_cast<std::size_t>(s.expected));
        break;
      case Op::KeysLeft:
        EXPECT_EQ(terminal.keysLeft(), static_cast<std::size_t>(s.expected));
        break;
    }
  }
}

TEST(MemoryTerminal, KeysComeAsTypedAndBatchesOnlyAfterAWait) {
  struct Case {
    const char* name;
    std::function<void(MemoryTerminal&)> script;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"typed keys are all queued at once",
       [](MemoryTerminal& t) {
         t.type("ab");
         t.press(key::kF1);
       },
       {queued(true), peek('a'), peek('a'), keysLeft(3), next('a'), next('b'), queued(true),
        next(key::kF1), queued(false), keysLeft(0), next(key::kEndOfInput), peek(key::kEndOfInput),
        next(key::kEndOfInput), batchesUsed(0)}},
      {"a batch waits until its keys are asked for",
       [](MemoryTerminal& t) {
         t.addBatch("ab");
         t.addBatch("c");
       },
       {queued(false), batchesUsed(0), keysLeft(3), peek('a'), batchesUsed(1), queued(true),
        next('a'), next('b'), queued(false), batchesUsed(1), next('c'), batchesUsed(2),
        queued(false), next(key::kEndOfInput), batchesUsed(2)}},
      {"keys typed before the first batch need no wait",
       [](MemoryTerminal& t) {
         t.type("x");
         t.addBatch("y");
       },
       {queued(true), next('x'), queued(false), batchesUsed(0), next('y'), batchesUsed(1)}},
      {"keys typed and pressed join the latest batch",
       [](MemoryTerminal& t) {
         t.addBatch("a");
         t.press(key::kEnter);
         t.addBatch("");
         t.type("b");
       },
       {queued(false), next('a'), queued(true), next(key::kEnter), queued(false), next('b'),
        batchesUsed(2)}},
      {"empty batches are waited through at once",
       [](MemoryTerminal& t) {
         t.addBatch("a");
         t.addBatch("");
         t.addBatch("");
         t.addBatch("b");
       },
       {next('a'), queued(false), peek('b'), batchesUsed(4), queued(true), next('b')}},
      {"discarding drops every key typed so far",
       [](MemoryTerminal& t) { t.type("abc"); },
       {next('a'), discard(), queued(false), keysLeft(0), next(key::kEndOfInput)}},
      {"discarding leaves the batches still to come",
       [](MemoryTerminal& t) {
         t.addBatch("abc");
         t.addBatch("d");
       },
       {next('a'), discard(), queued(false), keysLeft(1), batchesUsed(1), discard(), next('d'),
        batchesUsed(2)}},
      {"discarding at a batch's start keeps that batch",
       [](MemoryTerminal& t) {
         t.addBatch("a");
         t.addBatch("b");
       },
       {next('a'), discard(), next('b')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTerminal terminal;
    c.script(terminal);
    run(terminal, c.steps);
  }
}

TEST(MemoryTerminal, RewindStartsTheScriptAgain) {
  MemoryTerminal terminal;
  terminal.type("x");
  terminal.addBatch("ab");
  run(terminal, {next('x'), next('a'), next('b'), next(key::kEndOfInput), batchesUsed(1)});
  terminal.rewind();
  run(terminal, {batchesUsed(0), keysLeft(3), queued(true), next('x'), queued(false), next('a'),
                 batchesUsed(1), next('b')});
}

TEST(MemoryTerminal, InputThatIsNotAKeyboardComesAsLiteralLines) {
  MemoryTerminal terminal;
  terminal.interactiveInput = false;
  terminal.type("a\r\n");
  terminal.addBatch("b\n");
  run(terminal, {next(key::kLiteral | 'a'), next(key::kEnter), queued(false),
                 next(key::kLiteral | 'b'), next(key::kEnter), next(key::kEndOfInput)});
}

// Counts what it is shown and checks each update against the byte count.
class Shown : public MemoryTerminal::Observer {
 public:
  void presented(const console::TextScreen& screen, const console::TextScreen::Changes&,
                 const terminal::Ecma48Renderer&, std::string_view bytes) override {
    firstRows.push_back(test::trimmedRow(screen, 1));
    sizes.push_back(bytes.size());
  }
  std::vector<std::string> firstRows;
  std::vector<std::size_t> sizes;
};

// Each batch after the first costs the console one wait, so one present.
TEST(MemoryTerminal, TheConsoleShowsTheScreenBetweenBatchesAndEachShowingIsCounted) {
  for (bool render : {false, true}) {
    for (bool record : {false, true}) {
      SCOPED_TRACE(testing::Message() << "render " << render << ", record " << record);
      MemoryTerminal terminal;
      terminal.render = render;
      terminal.record = record;
      Shown shown;
      terminal.observer = &shown;
      terminal.addBatch("ab");
      terminal.addBatch("c");
      terminal.addBatch("\r");
      console::Console console(terminal);
      console.clearScreen();
      EXPECT_EQ(console.inputString("? ").item, "abc");

      const std::size_t presents = terminal.presentCount();
      ASSERT_EQ(presents, 3u) << "one for each batch waited for";
      EXPECT_EQ(terminal.batchesUsed(), 3u);
      EXPECT_EQ(terminal.presents().size(), record ? presents : 0u);
      EXPECT_EQ(terminal.lines().size(), record ? 1u : 0u);
      if (record) {
        // The screens seen at the waits, in order: before each batch came.
        EXPECT_EQ(test::trimmedRow(terminal.presents()[0], 1), "?");
        EXPECT_EQ(test::trimmedRow(terminal.presents()[1], 1), "? ab");
        EXPECT_EQ(test::trimmedRow(terminal.presents()[2], 1), "? abc");
      }
      if (!render) {
        EXPECT_TRUE(shown.sizes.empty());
        EXPECT_EQ(terminal.bytes(), 0u);
        continue;
      }
      ASSERT_EQ(shown.sizes.size(), presents);
      EXPECT_EQ(shown.firstRows[1], "? ab");
      std::size_t total = 0;
      for (std::size_t size : shown.sizes) total += size;
      EXPECT_EQ(terminal.bytes(), total);
      EXPECT_GT(shown.sizes[1], 0u) << "the keys of the first batch were shown";
    }
  }
}

// The pauses and the ending count the presents before them whether or not
// the screens are kept.
TEST(MemoryTerminal, PausesAndTheEndingCountPresentsUnrecordedToo) {
  for (bool record : {false, true}) {
    SCOPED_TRACE(testing::Message() << "record " << record);
    MemoryTerminal terminal;
    terminal.record = record;
    terminal.type("x");
    terminal.press(key::kBreak);
    console::Console console(terminal);
    console.clearScreen();
    EXPECT_EQ(console.inputString("> ").end, console::LineEnd::Break);
    // Both keys were queued: the first present shows the break's lines.
    ASSERT_EQ(terminal.pauses().size(), 1u);
    EXPECT_EQ(terminal.presentsBeforePauses(), std::vector<std::size_t>{1});
    EXPECT_EQ(terminal.presentsBeforeEnding(), std::optional<std::size_t>{0});
    EXPECT_TRUE(terminal.closed());
    EXPECT_EQ(terminal.presents().size(), record ? terminal.presentCount() : 0u);
  }
}

}  // namespace
