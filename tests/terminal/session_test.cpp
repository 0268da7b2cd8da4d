// SPDX-License-Identifier: MIT
#include "terminal/session.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "support/fake_backend.h"
#include "support/vt_screen.h"

namespace {

using console::Key;
using console::TextScreen;
using terminal::Backend;
using terminal::Profile;
using terminal::Session;
namespace key = console::key;

using test::FakeBackend;

const Profile kTerminal{.screen = true,
                        .rawInput = true,
                        .charset = terminal::Charset::Utf8,
                        .keypadModes = true,
                        .askCursorStyle = true};
const Profile kPipes{.charset = terminal::Charset::Utf8};

struct Fixture {
  explicit Fixture(const Profile& profile,
                   std::optional<Backend::Size> size = Backend::Size{25, 80}, bool holding = true) {
    auto owned = std::make_unique<FakeBackend>();
    backend = owned.get();
    backend->windowSize = size;
    backend->holdingTerminal = holding;
    session = std::make_unique<Session>(profile, std::move(owned));
  }
  // The keys the console would take, until the input ends.
  std::vector<Key> keysUntilTheEnd() {
    std::vector<Key> keys;
    for (Key k = session->next(); k != key::kEndOfInput; k = session->next()) keys.push_back(k);
    return keys;
  }
  void arrive(std::function<void(Session&)> step, int afterMs = 0) {
    backend->steps.push_back({std::move(step), afterMs});
  }
  void typed(std::function<void(Session&)> step, int afterMs = 0) {
    backend->steps.push_back({std::move(step), afterMs, true});
  }

  FakeBackend* backend;
  std::unique_ptr<Session> session;
};

TextScreen blueScreen() {
  TextScreen s;
  s.setColor(7, 9);
  s.clearScreen();
  s.printLine("text");
  return s;
}

// Text on rows 1 and 24: a screen that needs 24 rows.
TextScreen tallScreen() {
  TextScreen s = blueScreen();
  s.setPosition(1, 1);
  s.printText("first row");
  s.setPosition(24, 1);
  s.printText("last row");
  return s;
}

TEST(Session, LinesFromAPipeAreLiteralAndTheLastOneIsEnteredWithoutANewline) {
  Fixture run(kPipes, std::nullopt);
  run.typed([](Session& s) { s.bytesRead("a\x1b\r\nb"); });
  run.typed([](Session& s) { s.bytesRead("c"); });
  run.typed([](Session& s) { s.inputEnded(); });
  EXPECT_EQ(run.keysUntilTheEnd(),
            (std::vector<Key>{key::kLiteral | 'a', key::kLiteral | 0x1b, key::kEnter,
                              key::kLiteral | 'b', key::kLiteral | 'c', key::kEnter}));
  EXPECT_TRUE(run.session->keyQueued());  // the end is there at once
  EXPECT_EQ(run.session->next(), key::kEndOfInput);
}

TEST(Session, KeysWaitInOrderWhileTheTerminalIsTooSmallAndOnlyATerminationGoesAhead) {
  Fixture run(kTerminal, Backend::Size{20, 60});
  ASSERT_EQ(run.backend->writes.size(), 1u);  // the message, at once
  EXPECT_NE(run.backend->writes[0].find("80"), std::string::npos) << run.backend->writes[0];
  EXPECT_FALSE(run.session->keyQueued());
  // Keys are not read meanwhile, but a terminal that goes away is noticed.
  ASSERT_FALSE(run.backend->watches.empty());
  EXPECT_FALSE(run.backend->watches.back().keys);
  EXPECT_TRUE(run.backend->watches.back().hangup);
  // Keys that came all the same (with the window's events) wait.
  run.session->keyRead('a');
  run.session->keyRead('b');
  EXPECT_FALSE(run.session->keyQueued());

  run.arrive([&](Session& s) {
    run.backend->windowSize = Backend::Size{25, 80};
    s.resized();
  });
  EXPECT_EQ(run.session->next(), 'a');  // no repaint ahead of the keys: the screen comes with them
  EXPECT_EQ(run.session->next(), 'b');

  Fixture small(kTerminal, Backend::Size{24, 79});
  small.session->keyRead('a');
  small.session->terminationRequested();
  EXPECT_TRUE(small.session->keyQueued());
  EXPECT_EQ(small.session->next(), key::kTerminate);
  EXPECT_EQ(small.session->terminationExit(), (console::ExitStatus{143, 15}));
}

// A screen taller than the window: the message names the rows it needs, the
// keys wait, and a window tall enough shows the band with the rows in use.
TEST(Session, AScreenThatDoesNotFitWaitsForTheWindowAndThenShowsItsBand) {
  Fixture run(kTerminal, Backend::Size{23, 80});
  TextScreen s = tallScreen();
  run.session->present(s, s.takeChanges());
  ASSERT_FALSE(run.backend->writes.empty());
  EXPECT_NE(run.backend->writes.back().find("80 columns by 24 rows"), std::string::npos)
      << run.backend->writes.back();
  run.session->keyRead('a');
  EXPECT_FALSE(run.session->keyQueued());

  run.arrive([&](Session& session) {
    run.backend->windowSize = Backend::Size{24, 81};
    session.resized();
  });
  EXPECT_EQ(run.session->next(), 'a');
  run.session->present(s, s.takeChanges());
  test::VtScreen vt(24, 81);
  for (const std::string& bytes : run.backend->writes) vt.write(bytes);
  EXPECT_EQ(vt.cell(1, 1).glyph, U'f');
  EXPECT_EQ(vt.cell(24, 1).glyph, U'l');
  EXPECT_EQ(vt.cell(24, 81).background, 0);  // the border, black
}

// In a window of the screen's size the rows in use are not looked for; a
// window that shrinks asks for the screen again, ahead of the keys typed,
// and they wait until it tells that the screen fits.
TEST(Session, AWindowThatShrinksAsksForTheScreenBeforeTheKeys) {
  Fixture run(kTerminal);
  TextScreen s = tallScreen();
  run.session->present(s, s.takeChanges());
  run.session->keyRead('a');
  run.backend->windowSize = Backend::Size{23, 80};
  run.session->resized();
  EXPECT_EQ(run.session->next(), key::kRepaint);
  run.session->present(s, s.takeChanges());
  EXPECT_NE(run.backend->writes.back().find("by 24 rows"), std::string::npos);
  EXPECT_FALSE(run.session->keyQueued());  // 'a' waits
  run.arrive([&](Session& session) {
    run.backend->windowSize = Backend::Size{24, 80};
    session.resized();
  });
  EXPECT_EQ(run.session->next(), 'a');
}

// The message is shown again after a stop: the shell wrote over it.
TEST(Session, TheMessageIsShownAgainWhenTheTerminalIsTakenBack) {
  Fixture run(kTerminal, Backend::Size{20, 60});
  TextScreen s = blueScreen();
  run.session->present(s, s.takeChanges());
  const std::size_t writes = run.backend->writes.size();
  ASSERT_GT(writes, 0u);
  run.session->handingBack();
  run.session->takenBack();
  ASSERT_GT(run.backend->writes.size(), writes);
  test::VtScreen vt(20, 60);
  vt.write("[1]+  Stopped    varnoka-help\r\n$ fg\r\n");
  vt.write(run.backend->writes.back());
  EXPECT_EQ(vt.cell(1, 1).glyph, U'P');
  EXPECT_EQ(vt.cell(2, 1).glyph, U' ');  // the shell's lines gone
}

// A resize before the first screen (a console that reports its window as
// the program starts) changes nothing to show again: no repaint.
TEST(Session, AResizeBeforeTheFirstScreenAsksForNoRepaint) {
  Fixture run(kTerminal);
  run.session->resized();
  run.session->keyRead('a');
  EXPECT_EQ(run.session->next(), 'a');
}

// A window that shrinks and grows back before the screen is shown again
// shows it as before: the keys flow again.
TEST(Session, AWindowThatShrinksAndGrowsBackLetsTheKeysGo) {
  Fixture run(kTerminal);
  TextScreen s = blueScreen();
  run.session->present(s, s.takeChanges());
  run.backend->windowSize = Backend::Size{20, 60};
  run.session->resized();
  run.backend->windowSize = Backend::Size{25, 80};
  run.session->resized();
  run.session->keyRead('a');
  EXPECT_TRUE(run.session->keyQueued());
  EXPECT_EQ(run.session->next(), key::kRepaint);
  EXPECT_EQ(run.session->next(), 'a');
}

// While the break waits for its last key the band holds its lines, even
// where the screen above them does not fit: the key that ends the program
// is read, not held back for a larger window.
TEST(Session, TheBreakEndsAtTheNextKeyInAWindowTooLowForItsScreen) {
  Fixture run(kTerminal, Backend::Size{24, 80});
  TextScreen s;
  s.setColor(7, 9);
  s.clearScreen();
  for (int row = 1; row <= 24; ++row) s.printText(std::string(1, 'a'));
  s.setPosition(24, 1);
  s.printText("prompt");
  s.terminalLineEnd();
  s.printText("*Break*");
  s.terminalLineEnd();
  s.printText("Hit any key");
  run.session->ending();
  run.session->present(s, s.takeChanges());
  test::VtScreen vt(24, 80);
  for (const std::string& bytes : run.backend->writes) vt.write(bytes);
  EXPECT_EQ(vt.cell(24, 1).glyph, U'H');
  EXPECT_EQ(vt.cell(23, 1).glyph, U'*');
  run.arrive([](Session& session) { session.keyRead('x'); });
  EXPECT_EQ(run.session->next(), 'x');
  EXPECT_TRUE(run.backend->watches.back().keys);
}

// Leaving a window with room around the screen, the cursor goes to its first
// cell; a stop leaves it where it was shown.
TEST(Session, TheCursorHandedBackInALargerWindow) {
  TextScreen s = blueScreen();
  s.setPosition(7, 5);
  s.showCursor(console::CursorShape::Underline);
  {
    Fixture run(kTerminal, Backend::Size{30, 120});
    run.session->present(s, s.takeChanges());
    run.session->handingBack();
    test::VtScreen vt(30, 120);
    for (const std::string& bytes : run.backend->writes) vt.write(bytes);
    EXPECT_EQ(vt.cursorRow(), 7 + 2);
    EXPECT_EQ(vt.cursorColumn(), 5 + 20);
  }
  {
    Fixture run(kTerminal, Backend::Size{30, 120});
    run.session->present(s, s.takeChanges());
    s.hideCursor();
    run.session->close(s, s.takeChanges());
    EXPECT_EQ(run.backend->log, std::vector<std::string>{"hand back at 1,1"});
  }
}

// A window that says it has no rows or no columns is taken for 80 by 25.
TEST(Session, AWindowOfNoSizeIsTakenFor80By25) {
  for (const Backend::Size size :
       {Backend::Size{0, 0}, Backend::Size{0, 80}, Backend::Size{25, 0}}) {
    Fixture run(kTerminal, size);
    TextScreen s = blueScreen();
    run.session->present(s, s.takeChanges());
    run.session->keyRead('a');
    EXPECT_TRUE(run.session->keyQueued()) << size.rows << "x" << size.columns;
    test::VtScreen vt;
    for (const std::string& bytes : run.backend->writes) vt.write(bytes);
    EXPECT_EQ(vt.cell(1, 1).glyph, U't') << size.rows << "x" << size.columns;
  }
}

// Plain text goes to a terminal of any size: its keys never wait.
TEST(Session, PlainTextFitsAnyWindow) {
  Fixture run(Profile{.rawInput = true, .charset = terminal::Charset::Utf8}, Backend::Size{10, 40});
  TextScreen s = blueScreen();
  run.session->present(s, s.takeChanges());
  run.session->keyRead('a');
  EXPECT_TRUE(run.session->keyQueued());
  EXPECT_EQ(run.session->next(), 'a');
}

TEST(Session, AResizeShowsTheWholeScreenAgain) {
  Fixture run(kTerminal);
  TextScreen s = blueScreen();
  run.session->present(s, s.takeChanges());
  run.session->present(s, s.takeChanges());
  EXPECT_EQ(run.backend->writes.size(), 1u);  // nothing changed: nothing written
  run.arrive([](Session& session) { session.resized(); });
  EXPECT_EQ(run.session->next(), key::kRepaint);
  run.session->present(s, s.takeChanges());
  ASSERT_EQ(run.backend->writes.size(), 2u);
  test::VtScreen vt;
  vt.write("garbage everywhere");
  vt.write(run.backend->writes[1]);
  EXPECT_EQ(vt.cell(1, 1).glyph, U't');
  EXPECT_EQ(vt.cell(1, 5).glyph, U' ');    // the garbage is gone
  EXPECT_EQ(vt.cell(1, 5).background, 4);  // blue: ECMA-48 colour 4
}

TEST(Session, OneUpdateIsOneWrite) {
  Fixture run(kTerminal);
  TextScreen s = blueScreen();
  for (int i = 0; i < 40; ++i) s.printLine("a line of text");
  s.showCursor(console::CursorShape::Underline);
  run.session->present(s, s.takeChanges());
  EXPECT_EQ(run.backend->writes.size(), 1u);
}

TEST(Session, DiscardingKeysKeepsATerminationAndARepaint) {
  Fixture run(kTerminal);
  run.session->keyRead('a');
  run.session->resized();            // queues no repaint: a key is there
  run.session->bytesRead("b\x1b[");  // the start of a sequence, held
  run.session->terminationRequested();
  run.session->discardKeys();
  EXPECT_EQ(run.backend->discards, 1);
  EXPECT_EQ(run.session->next(), key::kTerminate);
  run.typed([](Session& s) { s.bytesRead("D"); });  // the rest of the dropped sequence
  EXPECT_EQ(run.session->next(), 'D');

  Fixture repaint(kTerminal);
  TextScreen s = blueScreen();
  repaint.session->present(s, s.takeChanges());
  repaint.session->resized();
  repaint.session->keyRead('x');
  repaint.session->discardKeys();
  EXPECT_EQ(repaint.session->next(), key::kRepaint);
}

TEST(Session, AKeyboardThatIsGoneTakesItsKeysWithIt) {
  Fixture run(kTerminal);
  run.session->keyRead('q');
  run.session->keyRead(key::kEnter);
  run.session->bytesRead("\x1b[");  // the start of a sequence, held for its rest
  run.session->inputLost();
  run.session->bytesRead("x");  // read with the event that lost it
  EXPECT_EQ(run.session->next(), key::kEndOfInput);
  EXPECT_FALSE(run.session->inputOpen());
}

TEST(Session, AnOutputThatCannotBeWrittenEndsTheInput) {
  struct Case {
    Backend::Written result;
    std::string error;  // what the program reports at its end
  };
  const Case cases[] = {
      {Backend::Written::ReaderGone, ""},
      {Backend::Written::Failed, "error 28"},
  };
  for (const Case& c : cases) {
    Fixture run(kTerminal);
    run.backend->writeResult = c.result;
    run.backend->writeError = 28;
    run.session->keyRead('a');
    TextScreen s = blueScreen();
    run.session->present(s, s.takeChanges());
    EXPECT_EQ(run.session->next(), key::kEndOfInput) << c.error;
    EXPECT_EQ(run.session->outputError(), c.error);
    const std::size_t writes = run.backend->writes.size();
    s.printLine("more");
    run.session->present(s, s.takeChanges());
    EXPECT_EQ(run.backend->writes.size(), writes) << "written after the output was lost";
  }
}

TEST(Session, RestoreBytesArePublishedWhenTheyChangeAndOnlyWhileTheTerminalIsHeld) {
  Fixture run(kTerminal);
  ASSERT_EQ(run.backend->published.size(), 1u);  // at the start, before any mode is set
  EXPECT_EQ(run.backend->published[0].find("\x1b>"), std::string::npos);
  TextScreen s = blueScreen();
  run.session->present(s, s.takeChanges());  // sets the keypad modes
  ASSERT_EQ(run.backend->published.size(), 2u);
  EXPECT_NE(run.backend->published[1].find("\x1b>"), std::string::npos);
  s.printLine("more");
  run.session->present(s, s.takeChanges());
  EXPECT_EQ(run.backend->published.size(), 2u);
  // The answer to the cursor-style request: leaving then puts style 2 back.
  run.session->bytesRead("\x1bP1$r2 q\x1b\\");
  ASSERT_EQ(run.backend->published.size(), 3u);
  EXPECT_NE(run.backend->published[2].find("\x1b[2 q"), std::string::npos);

  run.backend->holdingTerminal = false;
  run.session->handingBack();  // a stop
  run.session->bytesRead("\x1bP1$r4 q\x1b\\");
  EXPECT_EQ(run.backend->published.size(), 3u);
  run.backend->holdingTerminal = true;
  run.session->takenBack();  // published again: the platform dropped its copy on handing back
  EXPECT_EQ(run.backend->published.size(), 4u);
}

// Taken back, after a stop the session was told of or after one it was not
// (SIGSTOP: the shell had the terminal meanwhile all the same), the terminal
// gets its modes again with the next screen, which is shown whole, and the
// restore bytes are published afresh.
TEST(Session, TakenBackTheModesAreSetAgainAndTheScreenShownWhole) {
  for (bool toldOfTheStop : {true, false}) {
    SCOPED_TRACE(toldOfTheStop ? "handed back first" : "a stop it was not told of");
    Fixture run(kTerminal);
    TextScreen s = blueScreen();
    run.session->present(s, s.takeChanges());
    ASSERT_EQ(run.backend->writes.size(), 1u);
    ASSERT_NE(run.backend->writes[0].find("\x1b="), std::string::npos);
    const std::size_t published = run.backend->published.size();
    if (toldOfTheStop) run.session->handingBack();
    const std::size_t writes = run.backend->writes.size();
    run.session->takenBack();
    EXPECT_EQ(run.session->next(), key::kRepaint);
    run.session->present(s, s.takeChanges());
    ASSERT_EQ(run.backend->writes.size(), writes + 1);
    const std::string& again = run.backend->writes.back();
    EXPECT_NE(again.find("\x1b="), std::string::npos) << "the keypad's mode";
    test::VtScreen vt;
    vt.write("written by someone else meanwhile");
    vt.write(again);
    EXPECT_EQ(vt.cell(1, 1).glyph, U't');
    EXPECT_EQ(vt.cell(1, 5).glyph, U' ');
    EXPECT_EQ(vt.cell(1, 5).background, 4);
    EXPECT_GT(run.backend->published.size(), published);
    EXPECT_NE(run.backend->published.back().find("\x1b>"), std::string::npos);
  }
}

TEST(Session, ATerminalThatIsNotTheProgramsShowsNothingUntilItIsTakenBack) {
  Fixture run(kTerminal, Backend::Size{25, 80}, false);
  EXPECT_TRUE(run.backend->published.empty());
  TextScreen s = blueScreen();
  run.session->present(s, s.takeChanges());
  EXPECT_TRUE(run.backend->writes.empty());
  EXPECT_FALSE(run.session->keyQueued());
  ASSERT_FALSE(run.backend->watches.empty());
  EXPECT_FALSE(run.backend->watches.back().keys);  // the keys stay in the terminal
  run.backend->holdingTerminal = true;
  run.session->takenBack();
  EXPECT_EQ(run.session->next(), key::kRepaint);
  run.session->present(s, s.takeChanges());
  ASSERT_EQ(run.backend->writes.size(), 1u);
  EXPECT_NE(run.backend->writes[0].find("text"), std::string::npos);
}

TEST(Session, ALoneEscWaitsForTheRestOfASequenceOnlySoLong) {
  Fixture run(kTerminal);
  run.session->bytesRead("\x1b");
  EXPECT_EQ(run.session->next(), key::kEsc);
  ASSERT_FALSE(run.backend->watches.empty());
  EXPECT_EQ(run.backend->clock, 1000 + Session::kEscWaitMs);

  // The rest within the wait makes one key of it.
  run.session->bytesRead("\x1b[");
  run.typed([](Session& s) { s.bytesRead("D"); });
  EXPECT_EQ(run.session->next(), key::kLeft);

  // Half a UTF-8 character waits longer.
  const std::int64_t before = run.backend->clock;
  run.session->bytesRead("\xc3");
  EXPECT_EQ(run.session->next(), key::kBadChar);
  EXPECT_EQ(run.backend->clock - before, Session::kCharacterWaitMs);
}

// The terminal's answer to the cursor-style request over a slow link: never
// typed, however it is cut.
TEST(Session, AnAnswerInPiecesIsNeverTyped) {
  for (const char* firstPiece : {"\x1bP", "\x1bP1$r"}) {
    SCOPED_TRACE(firstPiece);
    Fixture run(kTerminal);
    const std::string answer = "\x1bP1$r2 q\x1b\\";
    const std::string first = firstPiece;
    run.session->bytesRead(first);
    run.typed([&](Session& s) { s.bytesRead(answer.substr(first.size(), 3)); }, 100);
    run.typed([&](Session& s) { s.bytesRead(answer.substr(first.size() + 3)); }, 100);
    run.typed([](Session& s) { s.keyRead('x'); }, 100);
    EXPECT_EQ(run.session->next(), 'x');
    EXPECT_EQ(run.backend->clock, 1300);
    EXPECT_NE(run.backend->published.back().find("\x1b[2 q"), std::string::npos);
    // Answered: ESC P alone is Alt-Shift-P again, after the short wait.
    run.session->bytesRead("\x1bP");
    EXPECT_EQ(run.session->next(), key::kAltKey);
    EXPECT_EQ(run.backend->clock, 1300 + Session::kEscWaitMs);
  }
}

// Typing after ESC P while the answer is awaited (Alt-P inside tmux, which
// never answers): ESC P is Alt-Shift-P at the first byte that is no answer,
// and the typing stays. Once a short time after the first screen is over,
// the answer is awaited no more: ESC P alone waits only as a lone Esc does,
// and an answer that still comes is not typed.
TEST(Session, TheCursorStyleAnswerIsAwaitedOnlyWhileItCanComeAndOnlyInItsForm) {
  Fixture run(kTerminal);
  TextScreen s = blueScreen();
  run.session->present(s, s.takeChanges());  // the request goes with the first screen
  run.session->bytesRead("abc\x1bP");
  run.arrive([](Session& s) { s.bytesRead("YZ"); }, 400);
  std::vector<Key> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(run.session->next());
  EXPECT_EQ(keys, (std::vector<Key>{'a', 'b', 'c', key::kAltKey, 'Y', 'Z'}));
  EXPECT_EQ(run.backend->clock, 1400);  // ESC P waited for what came after it

  run.backend->clock = 1000 + Session::kAnswerWaitMs;
  run.session->bytesRead("\x1bP");
  EXPECT_EQ(run.session->next(), key::kAltKey);
  EXPECT_EQ(run.backend->clock, 1000 + Session::kAnswerWaitMs + Session::kEscWaitMs);
  run.session->bytesRead("\x1bP1$r4 q\x1b\\x");
  EXPECT_EQ(run.session->next(), 'x');
  EXPECT_NE(run.backend->published.back().find("\x1b[4 q"), std::string::npos);
}

// The Linux console sends Left and Ctrl-Left alike; the shift state, asked
// once a read, tells them apart.
TEST(Session, OnTheLinuxConsoleTheShiftStateTellsCtrlWithACursorKey) {
  const Profile linuxConsole{.screen = true,
                             .rawInput = true,
                             .cursorShapes = terminal::CursorShapes::LinuxConsole,
                             .askShiftState = true};
  for (bool ctrl : {false, true}) {
    Fixture run(linuxConsole);
    run.backend->ctrl = ctrl;
    run.session->bytesRead("a\x1b[D\x1b[C\x1b[4~\x1b[1~\x1b[5~\x1b[6~\x1b[A");
    const std::vector<Key> plain = {'a',        key::kLeft, key::kRight, key::kEnd,
                                    key::kHome, key::kPgUp, key::kPgDn,  key::kUp};
    const std::vector<Key> withCtrl = {'a',
                                       key::kCtrlLeft,
                                       key::kCtrlRight,
                                       key::kCtrlEnd,
                                       key::kCtrlHome,
                                       key::kCtrlPgUp,
                                       key::kCtrlPgDn,
                                       key::kUp};
    std::vector<Key> got;
    while (run.session->keyQueued() && got.size() < plain.size())
      got.push_back(run.session->next());
    EXPECT_EQ(got, ctrl ? withCtrl : plain);
    EXPECT_EQ(run.backend->ctrlAsked, 1);
  }
  Fixture xterm(kTerminal);
  xterm.backend->ctrl = true;
  xterm.session->bytesRead("\x1b[D");
  EXPECT_EQ(xterm.session->next(), key::kLeft);
  EXPECT_EQ(xterm.backend->ctrlAsked, 0);
}

TEST(Session, APauseEndsEarlyOnlyForATermination) {
  Fixture run(kTerminal);
  run.arrive([](Session& s) { s.resized(); });
  run.session->pause(300);
  EXPECT_EQ(run.backend->clock, 1300);  // the resize did not end it
  for (const Backend::Watch& w : run.backend->watches) EXPECT_FALSE(w.keys || w.hangup);

  Fixture ended(kTerminal);
  ended.arrive([](Session& s) { s.terminationRequested(); });
  ended.session->pause(300);
  EXPECT_EQ(ended.backend->clock, 1000);
  EXPECT_EQ(ended.backend->watches.size(), 1u);
}

TEST(Session, ClosingHandsBackAfterTheLastScreenOrAtOnceWhenTerminating) {
  TextScreen s = blueScreen();
  s.setPosition(3, 81);
  {
    Fixture run(kTerminal);
    run.session->close(s, s.takeChanges());
    ASSERT_FALSE(run.backend->writes.empty());
    EXPECT_EQ(run.backend->log, std::vector<std::string>{"hand back at 3,80"});
    run.session->close(s, s.takeChanges());  // once
    EXPECT_EQ(run.backend->log.size(), 1u);
  }
  {
    Fixture run(kTerminal);
    run.session->terminationRequested();
    const std::size_t writes = run.backend->writes.size();
    run.session->close(s, s.takeChanges());
    EXPECT_EQ(run.backend->writes.size(), writes);  // nothing that could block
    ASSERT_EQ(run.backend->log.size(), 2u);
    EXPECT_EQ(run.backend->log[0], "hand back now");  // the modes first
    EXPECT_EQ(run.backend->log[1].rfind("now:", 0), 0u);
  }
  {
    Fixture run(kTerminal, Backend::Size{25, 80}, false);  // stopped: handed back already
    run.session->close(s, s.takeChanges());
    EXPECT_TRUE(run.backend->log.empty());
  }
}

}  // namespace
