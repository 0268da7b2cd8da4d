// SPDX-License-Identifier: MIT
#include "terminal/input/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "terminal/cp437.h"

namespace terminal {
namespace {

using namespace std::string_literals;
using Keys = std::vector<Key>;

// The most bytes the decoder may hold once every key has been taken.
constexpr std::size_t kHeldLimit = 40;

constexpr Key literal(int code) { return key::kLiteral | code; }

std::string show(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      s += "ESC ";
    } else if (c > 32 && c < 127) {
      s += static_cast<char>(c);
      s += ' ';
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X ", c);
      s += hex;
    }
  }
  return s;
}

// What a decoder made of some bytes, besides the keys.
struct Outcome {
  std::optional<int> style;  // the cursor style reported on the way
  bool awaiting = false;     // the answer to the cursor-style request still awaited at the end
};

// Feeds the parts one after another, taking every key after each; after the
// last part the wait for more runs out and the rest is taken. With
// `awaiting`, the answer to the cursor-style request is awaited from the
// start.
Keys decodeParts(const std::vector<std::string_view>& parts, bool utf8, Outcome* outcome = nullptr,
                 bool awaiting = false) {
  KeyDecoder decoder(utf8 ? terminal::Charset::Utf8 : terminal::Charset::Ascii);
  decoder.awaitCursorStyle(awaiting);
  Keys keys;
  auto takeAll = [&] {
    while (std::optional<Key> k = decoder.next()) keys.push_back(*k);
    EXPECT_LE(decoder.buffered(), kHeldLimit);
  };
  for (std::string_view part : parts) {
    decoder.feed(part);
    takeAll();
  }
  decoder.timeout();
  takeAll();
  EXPECT_EQ(decoder.buffered(), 0u);
  EXPECT_FALSE(decoder.waitingForMore());
  if (outcome) *outcome = {decoder.reportedCursorStyle(), decoder.awaitingCursorStyle()};
  return keys;
}

enum class Mode { Both, Utf8, Bytes };

struct Case {
  std::string bytes;
  Keys keys;
  Mode mode = Mode::Both;
  std::optional<int> cursorStyle = std::nullopt;  // what the terminal reported on the way
};

const std::string kRunaway = std::string(200, '1');
const std::string kLongText = std::string(200, 'a');
// An OSC 52 answer, a title, a long DCS: however long, dropped whole.
const std::string kClipboard = std::string(300, 'Q');
const std::string kHugeText = std::string(2000, 'a');

const Case kCases[] = {
    // Control codes and plain characters.
    {"\x7f\b", {key::kBackspace, key::kBackspace}},
    {"\0"s, {key::kCtrl2}},
    {"\r\n\t", {key::kEnter, key::kCtrlJ, key::kTab}},
    {"\x01\x03\x14\x1c\x1d\x1e\x1f", {1, key::kCtrlC, key::kCtrlT, 28, 29, 30, 31}},
    {"a Z~", {'a', ' ', 'Z', '~'}},
    // Cursor keys, normal and application mode.
    {"\033[A\033[B\033[C\033[D", {key::kUp, key::kDown, key::kRight, key::kLeft}},
    {"\033OA\033OB\033OC\033OD", {key::kUp, key::kDown, key::kRight, key::kLeft}},
    // Home, End and the editing keys.
    {"\033[H\033[F\033OH\033OF", {key::kHome, key::kEnd, key::kHome, key::kEnd}},
    {"\033[1~\033[4~\033[7~\033[8~", {key::kHome, key::kEnd, key::kHome, key::kEnd}},
    {"\033[2~\033[3~\033[5~\033[6~", {key::kIns, key::kDel, key::kPgUp, key::kPgDn}},
    // Function keys.
    {"\033OP\033OQ\033OR\033OS", {key::kF1, key::kF1 + 1, key::kF1 + 2, key::kF1 + 3}},
    {"\033[11~\033[12~\033[13~\033[14~\033[15~",
     {key::kF1, key::kF1 + 1, key::kF1 + 2, key::kF1 + 3, key::kF1 + 4}},
    {"\033[17~\033[18~\033[19~\033[20~\033[21~\033[23~\033[24~",
     {key::kF1 + 5, key::kF1 + 6, key::kF1 + 7, key::kF1 + 8, key::kF1 + 9, key::kF1 + 10,
      key::kF12}},
    {"\033[[A\033[[B\033[[C\033[[D\033[[E",
     {key::kF1, key::kF1 + 1, key::kF1 + 2, key::kF1 + 3, key::kF1 + 4}},
    // xterm's modifiers: Ctrl.
    {"\033[1;5D\033[1;5C\033[1;5H\033[1;5F",
     {key::kCtrlLeft, key::kCtrlRight, key::kCtrlHome, key::kCtrlEnd}},
    {"\033[5;5~\033[6;5~\033[1;5~\033[4;5~",
     {key::kCtrlPgUp, key::kCtrlPgDn, key::kCtrlHome, key::kCtrlEnd}},
    {"\033O5D\033O5C", {key::kCtrlLeft, key::kCtrlRight}},
    // Shift alone gives the key itself.
    {"\033[1;2A\033[1;2D\033[2;2~\033[3;2~\033[1;2H\033O2B",
     {key::kUp, key::kLeft, key::kIns, key::kDel, key::kHome, key::kDown}},
    // Alt-Left, Ctrl-Up, Ctrl-Del, Ctrl-Shift-Left, Alt-Shift-Right, Ctrl-Alt-Home,
    // Ctrl-Alt-Shift-End, Alt-PgUp, Meta-Left.
    {"\033[1;3D\033[1;5A\033[3;5~\033[1;6D\033[1;4C\033[1;7H\033[1;8F\033[5;3~\033[1;9D",
     Keys(9, key::kIgnored)},
    // A function key with any modifier.
    {"\033[1;2P\033[1;5S\033[15;5~\033[24;2~\033[17;3~\033O2P\033O5R", Keys(7, key::kModifiedF)},
    // ... all four modifiers, the largest parameter; one above it is no key.
    {"\033[1;16P\033[1;16Q\033[1;16R\033[1;16S\033[15;16~\033[24;16~", Keys(6, key::kModifiedF)},
    {"\033[1;17P\033[1;17S\033[15;17~x", {'x'}},
    {"\033[25~\033[26~\033[34~", Keys(3, key::kModifiedF)},
    // rxvt.
    {"\033Od\033Oc\033[7^\033[8^\033[5^\033[6^",
     {key::kCtrlLeft, key::kCtrlRight, key::kCtrlHome, key::kCtrlEnd, key::kCtrlPgUp,
      key::kCtrlPgDn}},
    {"\033[a\033[b\033[c\033[d\033[7$\033[2$",
     {key::kUp, key::kDown, key::kRight, key::kLeft, key::kHome, key::kIns}},
    {"\033Oa\033Ob\033[3^\033[8@", Keys(4, key::kIgnored)},
    {"\033[11^\033[24^\033[23$\033[24$\033[11@", Keys(5, key::kModifiedF)},
    // '$' ends only rxvt's keys; a mode report (DECRPM) is dropped whole.
    {"a\033[?2004;1$yb\033[4;2$yc\033[?1;0$y", {'a', 'b', 'c'}},
    {"\033[?2026;2$y\033[12$\033[2;5$\033[$x", {key::kModifiedF}},
    // Shift-Tab, the keypad in application mode, the keypad's 5.
    {"\033[Z", {key::kShiftTab}},
    {"\033Op\033Oy\033OM\033Ok\033Oo\033OX", {'0', '9', key::kEnter, '+', '/', '='}},
    {"\033[E\033OE\033[G", Keys(3, key::kIgnored)},
    // Alt with a character.
    {"\033a\033Z\0339\0330", Keys(4, key::kAltKey)},
    {"\033.\033 \033\x7f\033\r\033\x01", Keys(5, key::kIgnored)},
    {"\033\xe9", {key::kIgnored}, Mode::Bytes},
    {"\033\xc3\xa9x", {key::kIgnored, 'x'}, Mode::Utf8},
    // Esc: alone, twice, and before an Alt sequence.
    {"\033", {key::kEsc}},
    {"x\033", {'x', key::kEsc}},
    {"\033\033", {key::kEsc, key::kEsc}},
    {"\033\033a", {key::kEsc, key::kAltKey}},
    {"\033\033[D\033\033OA\033\033[3;5~", Keys(3, key::kIgnored)},
    {"\033\033[11~\033\033OP", Keys(2, key::kModifiedF)},
    {"\033O", {key::kAltKey}},
    // Sequences cut short by the end of the wait, or broken off by another byte.
    {"\033[", {}},
    {"\033[1;", {}},
    {"\033[[", {}},
    {"\033O1;", {}},
    {"\033[1;5\rx", {key::kEnter, 'x'}},
    {"\033[1\033[A", {key::kUp}},
    // Sequences taken whole and dropped.
    {"\033[?1;2cx", {'x'}},
    {"\033[99~\033[0~\033[5;5^\033[99999999999~x", {'x'}},
    {"\033[1;2;3A\033[2;5Dx", {'x'}},
    {"\033[2 q\033[28;5;13~\033[27;5;13A\033[1:5Ax", {'x'}},
    // xterm's modifyOtherKeys form, Ghostty's Enter, Esc and Tab with modifiers.
    {"\033[27;2;13~\033[27;2;27~\033[27;5;13~", {key::kEnter, key::kEsc, key::kCtrlJ}},
    {"\033[27;5;9~\033[27;3;13~\033[27;5;27~\033[27;6;13~", Keys(4, key::kIgnored)},
    {"\033Oz\033[[Zx", {'x'}},
    {"\033[I\033[Ox", {'x'}},
    {"\033[<0;10;5M\033[<0;10;5mx", {'x'}},
    {"\033[M !!x", {'x'}},
    {"\033[200~hi\033[201~", {'h', 'i'}},
    {"\033[" + kRunaway + "~x", {'x'}},
    {"\033[" + kRunaway + "\001", {key::kCtrlA}},
    {"\033\033[" + kRunaway + "Ax", {'x'}},
    // Cursor position reports; row 1, column 2-16 reads as xterm's modified F3.
    {"\033[12;40R\033[25;80R\033[1;17R\033[1;80Rx", {'x'}},
    {"\033[1;5R\033[1;2R", Keys(2, key::kModifiedF)},
    // Control strings taken whole and dropped, the keys around them kept in order.
    {"a\033P1$r2 q\033\\b", {'a', 'b'}, Mode::Both, 2},
    {"\033P1$r0 q\033\\", {}, Mode::Both, 0},
    {"\033P1$r6 q\033\\\033[A", {key::kUp}, Mode::Both, 6},
    {"\033P1$r1 q\033\\x\033P1$r4 q\033\\", {'x'}, Mode::Both, 4},
    {"\033]11;rgb:0000/0000/aaaa\007x", {'x'}},
    {"\033]10;rgb:aaaa/aaaa/aaaa\033\\x", {'x'}},
    {"\033_Gi=1;OK\033\\\033^pm\033\\\033Xsos\033\\x", {'x'}},
    {"\033P>|xterm(379)\033\\\033P0$r\033\\x", {'x'}},
    {"\033Pab\007cd\033\\x", {'x'}},  // BEL ends only an OSC string
    {"\033]" + kLongText + "\007x", {'x'}},
    {"\033P" + kLongText + "\033\\x", {'x'}},
    {"\033_" + kLongText + "\033\\\033[B", {key::kDown}},
    {"a\033]52;c;" + kClipboard + "\007b", {'a', 'b'}},
    {"a\033]52;c;" + kClipboard + "\033\\b", {'a', 'b'}},
    {"\033]0;" + kHugeText + "\033\\x", {'x'}},
    {"\033P" + kHugeText + "\033\\\033[A", {key::kUp}},
    {"\033_" + kHugeText + "\007x\033\\y", {'y'}},  // BEL ends only an OSC string
    // The answers that are no cursor style.
    {"\033P1$r7 q\033\\\033P1$r2q\033\\\033P1$r q\033\\\033P1$r123 q\033\\x", {'x'}},
    {"\033]1$r2 q\033\\\033P1$r2 q\007x", {}},
    // A string broken off by another sequence, or cut short by the wait.
    {"\033Pab\033[Ax", {key::kUp, 'x'}},
    {"\033]0;title\033a", {key::kAltKey}},
    {"\033P1$r2 q", {}},
    {"\033]0;title\033", {}},
    {"\033_" + kLongText, {}},
    // A lone introducer: Alt with that character.
    {"\033P", {key::kAltKey}},
    {"\033X", {key::kAltKey}},
    {"\033]", {key::kIgnored}},
    {"\033^", {key::kIgnored}},
    {"\033_", {key::kIgnored}},
    {"\033P\033X", {key::kAltKey}},  // the first broken off by the second
    // Without UTF-8 every byte from 128 up is its own code; C1 introducers are none.
    {"\xc3\xa9\x80\xff", {0xC3, 0xA9, 0x80, 0xFF}, Mode::Bytes},
    {"\233A\217P", {0x9B, 'A', 0x8F, 'P'}, Mode::Bytes},
    // UTF-8: glyphs of the code page, those of control codes taken literally.
    {"\xc3\xa9\xe2\x96\x91\xe2\x94\x80\xc2\xa0", {130, 176, 196, 255}, Mode::Utf8},
    {"\xe2\x98\xba\xe2\x99\xa5\xe2\x99\xaa\xe2\x86\x90\xe2\x8c\x82",
     {literal(1), literal(3), literal(13), literal(27), literal(127)},
     Mode::Utf8},
    // UTF-8: characters the code page lacks (€, an emoji, a C1 control).
    {"\xe2\x82\xac\xf0\x9f\x98\x80\xc2\x80", Keys(3, key::kBadChar), Mode::Utf8},
    // UTF-8: invalid bytes, each maximal bad part one kBadChar, then back in step.
    {"\200a", {key::kBadChar, 'a'}, Mode::Utf8},
    {"\xc3(", {key::kBadChar, '('}, Mode::Utf8},
    {"\xe2\x82x", {key::kBadChar, 'x'}, Mode::Utf8},
    {"\xe2\x96\033[A", {key::kBadChar, key::kUp}, Mode::Utf8},
    {"\xc3\xc3\xa9", {key::kBadChar, 130}, Mode::Utf8},
    {"\xc0\xaf", Keys(2, key::kBadChar), Mode::Utf8},          // overlong
    {"\xe0\x80\xaf", Keys(3, key::kBadChar), Mode::Utf8},      // overlong
    {"\xed\xa0\x80", Keys(3, key::kBadChar), Mode::Utf8},      // a surrogate
    {"\xf4\x90\x80\x80", Keys(4, key::kBadChar), Mode::Utf8},  // past U+10FFFF
    {"\xf5\xff\x9b", Keys(3, key::kBadChar), Mode::Utf8},      // never in UTF-8
    {"\xe2\x96", {key::kBadChar}, Mode::Utf8},                 // cut short by the wait
    {"\xf0\x9f\x98", {key::kBadChar}, Mode::Utf8},             // cut short by the wait
};

// The case decodes the same whole, one byte at a time, and split in two
// anywhere; `answered` tells whether the answer to the cursor-style request,
// awaited from the start, is awaited no more at the end.
void expectTheSameHoweverTheBytesArrive(const Case& c, bool awaiting, bool answered = false) {
  for (bool utf8 : {false, true}) {
    if (c.mode == (utf8 ? Mode::Bytes : Mode::Utf8)) continue;
    SCOPED_TRACE(show(c.bytes) + (utf8 ? "(UTF-8)" : "(bytes)"));
    std::string_view b = c.bytes;
    auto expect = [&](const std::vector<std::string_view>& parts, const std::string& how) {
      Outcome outcome;
      EXPECT_EQ(decodeParts(parts, utf8, &outcome, awaiting), c.keys) << how;
      EXPECT_EQ(outcome.style, c.cursorStyle) << how;
      EXPECT_EQ(outcome.awaiting, awaiting && !answered) << how;
    };
    expect({b}, "whole");
    std::vector<std::string_view> single;
    for (std::size_t i = 0; i < b.size(); ++i) single.push_back(b.substr(i, 1));
    expect(single, "one byte at a time");
    for (std::size_t i = 1; i < b.size(); ++i) {
      expect({b.substr(0, i), b.substr(i)}, "split at " + std::to_string(i));
    }
  }
}

TEST(KeyDecoder, DecodesTheSameHoweverTheBytesArrive) {
  for (const Case& c : kCases) expectTheSameHoweverTheBytesArrive(c, false);
}

// While the answer to the cursor-style request is awaited, ESC P is its
// start only as long as the bytes follow its form; at the first that does
// not, ESC P is Alt-Shift-P and the rest is typed. Other strings are dropped
// as ever.
TEST(KeyDecoder, AnAwaitedAnswerIsTakenOnlyWhileItFollowsItsForm) {
  struct AwaitedCase {
    Case c;
    bool answered;  // the wait for the answer is over at the end
  };
  const AwaitedCase cases[] = {
      {{"a\033P1$r2 q\033\\b", {'a', 'b'}, Mode::Both, 2}, true},
      {{"\033P1$r q\033\\", {}}, true},
      {{"\033P1$r\033\\x", {'x'}}, true},
      {{"\033P0$r\033\\x", {'x'}}, true},  // a request the terminal does not know
      {{"\033P0$r q\033\\x", {'x'}}, true},
      {{"\033P1$r12 q\033\\x", {'x'}}, true},  // a style out of range: answered, none kept
      // Answered: ESC P is a string again, dropped whole.
      {{"\033P1$r4 q\033\\\033PYZ\033\\x", {'x'}, Mode::Both, 4}, true},
      // Alt-P, or Esc then P merged by tmux, and typing after it.
      {{"abc\033PYZ", {'a', 'b', 'c', key::kAltKey, 'Y', 'Z'}}, false},
      {{"\033Pq", {key::kAltKey, 'q'}}, false},
      {{"\033P1x", {key::kAltKey, '1', 'x'}}, false},
      {{"\033P1$X", {key::kAltKey, '1', '$', 'X'}}, false},
      {{"\033P1$r2 x", {key::kAltKey, '1', '$', 'r', '2', ' ', 'x'}}, false},
      {{"\033P0$r123", {key::kAltKey, '0', '$', 'r', '1', '2', '3'}}, false},
      {{"\033P1$r2 q\033x", {key::kAltKey, '1', '$', 'r', '2', ' ', 'q', key::kAltKey}}, false},
      {{"\033P\033[A", {key::kAltKey, key::kUp}}, false},
      {{"\033P\r", {key::kAltKey, key::kEnter}}, false},
      {{"\033P>|xterm(379)\033\\",
        {key::kAltKey, '>', '|', 'x', 't', 'e', 'r', 'm', '(', '3', '7', '9', ')', key::kIgnored}},
       false},
      // Alone, or cut short by the wait: Alt-P, or an answer never typed.
      {{"\033P", {key::kAltKey}}, false},
      {{"\033P1$r2 q", {}}, false},
      {{"\033P1$r2 q\033", {}}, false},
      // The other control strings are no answer, and dropped whole.
      {{"\033]11;rgb:0000/0000/aaaa\007x", {'x'}}, false},
      {{"\033_" + kHugeText + "\033\\x", {'x'}}, false},
  };
  for (const AwaitedCase& a : cases) expectTheSameHoweverTheBytesArrive(a.c, true, a.answered);
}

TEST(KeyDecoder, EveryGlyphTypedInUtf8IsItsCode) {
  for (int c = 1; c < 256; ++c) {
    if (c >= 32 && c < 127) continue;  // ASCII, a byte of its own
    KeyDecoder decoder(terminal::Charset::Utf8);
    decoder.feed(cp437::utf8(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(decoder.next(), c < 128 ? literal(c) : c) << "code " << c;
  }
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder(terminal::Charset::Ascii);
  decoder.feed("\033");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waitingForMore());
  decoder.timeout();
  EXPECT_EQ(decoder.next(), key::kEsc);
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_FALSE(decoder.waitingForMore());
}

TEST(KeyDecoder, EscCompletedBeforeTheTimeout) {
  KeyDecoder decoder(terminal::Charset::Ascii);
  decoder.feed("\033");
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed("[1;");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waitingForMore());
  decoder.feed("5D");
  EXPECT_EQ(decoder.next(), key::kCtrlLeft);
  EXPECT_FALSE(decoder.waitingForMore());
}

// With the cursor keys in normal mode the arrows come as CSI; ESC O with an
// arrow's letter is then PuTTY's Ctrl with that arrow (Eterm's and rxvt's
// are ESC O and the small letter in either mode).
TEST(KeyDecoder, InNormalCursorKeyModeSs3ArrowsAreCtrlArrows) {
  struct Case {
    std::string bytes;
    Key normal;       // cursor keys known to be in normal mode
    Key application;  // their mode not known
  };
  const Case cases[] = {
      {"\x1bOD", key::kCtrlLeft, key::kLeft},     {"\x1bOC", key::kCtrlRight, key::kRight},
      {"\x1bOA", key::kIgnored, key::kUp},        {"\x1bOB", key::kIgnored, key::kDown},
      {"\x1b[D", key::kLeft, key::kLeft},         {"\x1b[1;5C", key::kCtrlRight, key::kCtrlRight},
      {"\x1bOd", key::kCtrlLeft, key::kCtrlLeft}, {"\x1bOH", key::kHome, key::kHome},
      {"\x1bOF", key::kEnd, key::kEnd},           {"\x1bOM", key::kEnter, key::kEnter},
  };
  for (const Case& c : cases) {
    for (bool normal : {true, false}) {
      KeyDecoder decoder(terminal::Charset::Utf8, normal);
      decoder.feed(c.bytes);
      EXPECT_EQ(decoder.next(), normal ? c.normal : c.application)
          << show(c.bytes) << (normal ? "normal mode" : "mode not known");
    }
  }
}

TEST(KeyDecoder, WaitingForMoreOnlyForTheStartOfASequence) {
  struct Case {
    std::string bytes;
    bool utf8;
    bool waiting;
    bool character = false;  // what is held is a UTF-8 character, not a sequence
  };
  const Case cases[] = {
      {"", false, false},
      {"a", false, false},
      {"\033[A", false, false},
      {"\033", false, true},
      {"\033[", false, true},
      {"\033[1;5", false, true},
      {"\033\033", false, true},
      {"\033[M!", false, true},
      {"\xe2\x96", true, true, true},
      {"a\xc3", true, true, true},
      {"\xe2\x96", false, false},
      {"\033\xc3", true, true},
      {"\033\xc3", false, false},
      {"\033[" + kRunaway, false, true},  // until the runaway's final byte or the timeout
      {"\033P", false, true},
      {"\033P1$r2 q", false, true},
      {"\033P1$r2 q\033", false, true},
      {"\033]" + kLongText, false, true},
      {"\033]" + kLongText + "\033", false, true},
      {"\033]" + kLongText + "\007", false, false},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder(c.utf8 ? terminal::Charset::Utf8 : terminal::Charset::Ascii);
    decoder.feed(c.bytes);
    while (decoder.next()) {
    }
    EXPECT_EQ(decoder.waitingForMore(), c.waiting) << show(c.bytes);
    EXPECT_EQ(decoder.waitingForCharacter(), c.character) << show(c.bytes);
  }
}

// The wait running out settles the bytes held then, not those that come later.
TEST(KeyDecoder, TimeoutSettlesOnlyTheBytesHeld) {
  struct Case {
    std::vector<std::string> parts;  // the wait runs out after each
    Keys keys;
  };
  const Case cases[] = {
      {{"\033", "[A"}, {key::kEsc, '[', 'A'}},
      {{"ab\033", "[A"}, {'a', 'b', key::kEsc, '[', 'A'}},
      {{"\033[1;", "5D"}, {'5', 'D'}},
      {{"\033[1;", "x"}, {'x'}},
      {{"\033O", "A"}, {key::kAltKey, 'A'}},
      {{"\033\033", "[D"}, {key::kEsc, key::kEsc, '[', 'D'}},
      {{"\033[" + kRunaway, "A"}, {'A'}},
      {{"\033", "", "\033"}, {key::kEsc, key::kEsc}},
      {{"\033P", "x"}, {key::kAltKey, 'x'}},
      {{"\033Pab", "cd"}, {'c', 'd'}},
      {{"\033]" + kLongText, "b"}, {'b'}},
      {{"\033]" + kLongText + "\033", "\\x"}, {'\\', 'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.parts[0]));
    // Keys taken right after each timeout, or only once the next part is in.
    for (bool takeBeforeNext : {true, false}) {
      KeyDecoder decoder(terminal::Charset::Ascii);
      Keys keys;
      auto takeAll = [&] {
        while (std::optional<Key> k = decoder.next()) keys.push_back(*k);
      };
      for (const std::string& part : c.parts) {
        decoder.feed(part);
        if (takeBeforeNext) {
          decoder.timeout();
          takeAll();
        } else {
          takeAll();
          decoder.timeout();
        }
      }
      takeAll();
      EXPECT_EQ(keys, c.keys) << (takeBeforeNext ? "taken at each timeout" : "taken later");
    }
  }
}

TEST(KeyDecoder, RunawaySequenceIsNotHeld) {
  KeyDecoder decoder(terminal::Charset::Ascii);
  decoder.feed("\033[");
  for (int i = 0; i < 10000; ++i) {
    decoder.feed(i % 2 ? "1" : ";");
    ASSERT_EQ(decoder.next(), std::nullopt);
    ASSERT_LE(decoder.buffered(), kHeldLimit);
  }
  decoder.feed("~x");
  EXPECT_EQ(decoder.next(), 'x');
  EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(KeyDecoder, ClearKeepsTheReportedCursorStyle) {
  KeyDecoder decoder(terminal::Charset::Ascii);
  EXPECT_EQ(decoder.reportedCursorStyle(), std::nullopt);
  decoder.feed("\033P1$r3 q\033\\\033P1$r");
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.clear();
  EXPECT_EQ(decoder.reportedCursorStyle(), 3);
  decoder.feed("5 q\033\\");
  EXPECT_EQ(decoder.next(), '5');
  EXPECT_EQ(decoder.reportedCursorStyle(), 3);
}

TEST(KeyDecoder, ClearForgetsEverything) {
  for (std::string held : {"\033[1;5"s, "\033[" + kRunaway, "abc"s}) {
    KeyDecoder decoder(terminal::Charset::Ascii);
    decoder.feed(held);
    decoder.next();
    decoder.clear();
    EXPECT_EQ(decoder.buffered(), 0u) << show(held);
    EXPECT_FALSE(decoder.waitingForMore()) << show(held);
    decoder.feed("A");
    EXPECT_EQ(decoder.next(), 'A') << show(held);
  }
}

bool isKey(Key k, bool utf8) {
  if (k & key::kLiteral) {
    int code = k & ~key::kLiteral;
    return utf8 && ((code >= 1 && code < 32) || code == 127);
  }
  return (k >= 1 && k <= 255 && k != 127) || (k >= key::kUp && k <= key::kShiftTab) ||
         k == key::kCtrl2 || isFunctionKey(k) || k == key::kModifiedF || k == key::kAltKey ||
         k == key::kIgnored || (utf8 && k == key::kBadChar);
}

// A megabyte of noise, rich in the bytes that make sequences: whole or in
// random pieces it decodes to the same keys, all of them real, and the
// bytes held stay few.
TEST(KeyDecoder, RandomInput) {
  static constexpr char kAlphabet[] =
      "\033\033\033[[O;;0123456789~$^@ABCDEFHMPQRSZabcd\x7f\r\x80\xa9\xc3\xe2\x96\xf0\x9f"
      "P]\\\x07_ q";
  std::mt19937 random(437);
  std::string input(1 << 20, '\0');
  for (char& c : input) {
    c = random() % 2 ? kAlphabet[random() % (sizeof kAlphabet - 1)] : static_cast<char>(random());
  }
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < input.size();) {
    std::size_t n = std::min<std::size_t>(1 + random() % 64, input.size() - at);
    pieces.push_back(std::string_view(input).substr(at, n));
    at += n;
  }
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "bytes");
    Keys whole = decodeParts({input}, utf8);
    EXPECT_EQ(decodeParts(pieces, utf8), whole);
    EXPECT_GT(whole.size(), input.size() / 4);
    for (Key k : whole) {
      ASSERT_TRUE(isKey(k, utf8)) << std::hex << k;
    }
  }
}

}  // namespace
}  // namespace terminal
