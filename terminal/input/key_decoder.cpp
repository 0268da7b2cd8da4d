// SPDX-License-Identifier: MIT
// Keys from the bytes a terminal sends. ESC is 0x1B, CSI is ESC [ and SS3 is
// ESC O. The families understood:
//
//   CSI A-D, SS3 A-D        cursor keys in normal and application mode
//   CSI H/F, SS3 H/F        Home and End
//   CSI n ~                 VT220-numbered keys: 1 and 7 Home, 2 Ins, 3 Del, 4 and 8
//                           End, 5 PgUp, 6 PgDn, 11-15 F1-F5, 17-21 F6-F10, 23 F11,
//                           24 F12, 25-34 F13-F20
//   CSI 1;m X, CSI n;m ~    xterm's modifiers: m is 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8
//   CSI 27;m;c ~            xterm's modifyOtherKeys form (Ghostty: Enter, Tab, Esc with
//                           modifiers): Shift-Enter, Shift-Esc, Ctrl-Enter as on the PC
//   SS3 P-S, SS3 m P-S      F1-F4, also with a modifier digit
//   CSI [ A-E               F1-F5 of the Linux console
//   CSI n $ / ^ / @         rxvt: numbered keys with Shift, Ctrl, Ctrl and Shift ($ is
//                           a final byte only after one number: elsewhere, as in a
//                           mode report CSI ? 2004 ; 1 $ y, it is an intermediate)
//   CSI a-d, SS3 a-d        rxvt: cursor keys with Shift, with Ctrl
//   CSI Z                   Shift-Tab
//   SS3 M, X, j-y           the keypad in application mode
//   ESC ESC CSI/SS3 ...     Alt with a special key (rxvt, xterm's metaSendsEscape)
//   ESC c                   Alt with a character: a letter or digit is key::kAltKey,
//                           anything else key::kIgnored
//   CSI I, CSI O            focus in and out: dropped
//   CSI 200~, CSI 201~      bracketed paste marks: dropped, the text between is typed
//   CSI M b x y             X10 mouse report: dropped
//   CSI r ; c R             cursor position report: dropped, except where it reads
//                           the same as xterm's modified F3 (row 1, column 2-16)
//   ESC P ... ST            DCS, OSC (ESC ]), SOS (ESC X), PM (ESC ^) and APC (ESC _)
//                           strings: dropped whole, however long; ST is ESC \, an OSC
//                           also ends at BEL
//   ESC P 1 $ r n SP q ST   the terminal's answer to the cursor-style request
//                           (DECRQSS): taken out of the input, kept as
//                           reportedCursorStyle(); ESC P 0 $ r ST is "not known"
//
// Any other CSI or SS3 sequence (parameter bytes 0x30-0x3F, intermediate
// bytes 0x20-0x2F, one final byte 0x40-0x7E) is taken whole and dropped; one
// that runs past kMaxSequence bytes is dropped up to its final byte as the
// bytes arrive. A byte outside those ranges breaks a sequence off: the bytes
// before it are dropped and it starts afresh.
//
// Modifiers: Shift alone on a cursor or editing key gives the key itself, as
// on the PC's grey keys; Ctrl gives the Ctrl key where the keyboard has one
// (Ctrl-Left, Ctrl-Home, Ctrl-PgUp, ...), key::kIgnored otherwise, and so does
// every other combination. A function key with any modifier is kModifiedF.
//
// Control strings: a lone introducer that the wait ends is Alt with that
// character (ESC P is Alt-Shift-P). A string ends at its terminator, at the
// next ESC that does not make ST (the ESC starts afresh), or when the wait
// runs out; the bytes after it are keys again. The caller waits longer for
// the rest of a string than for the rest of a key (see waitingForString()).
//
// While the answer to the cursor-style request is awaited, ESC P begins that
// answer only as long as the bytes follow its form (0 or 1, "$r", up to two
// digits, " q" after them, ST): at the first byte that cannot continue it,
// ESC P is Alt-Shift-P and the bytes after it are keys. Inside tmux, Alt-P,
// or Esc then P, followed by typing would otherwise lose that typing.
//
// ESC ESC: the first ESC is a lone Esc unless a CSI or SS3 sequence follows
// the second, which makes the pair Alt with that key.
//
// 8-bit C1 introducers (0x9B CSI, 0x8F SS3) are not recognised: terminals send
// them only when asked to, in UTF-8 they are continuation bytes, and
// otherwise they are the character codes of ¢ and Å.
//
// UTF-8 follows the Unicode practice for ill-formed input: each maximal
// subpart of an ill-formed sequence (a lead byte and the continuation bytes
// that fit it, or one stray byte) is one key::kBadChar, and the byte that did
// not fit starts afresh.

#include "terminal/input/key_decoder.h"

#include <algorithm>
#include <iterator>

#include "terminal/cp437.h"

namespace terminal {

Key glyphKey(char32_t c) {
  std::optional<std::uint8_t> code = cp437::fromUnicode(c);
  if (!code) return key::kBadChar;
  return *code < 0x80 ? (key::kLiteral | *code) : *code;
}

// What the decoder drops as the bytes arrive: nothing, the rest of a sequence
// too long to hold, or the rest of a control string (an OSC one ends at BEL
// too). Nothing is 0, a decoder's first state.
enum class KeySkip : unsigned char { None, Sequence, String, OscString };

namespace {

using Skip = KeySkip;

constexpr unsigned char kEscByte = 0x1B;
constexpr unsigned char kBelByte = 0x07;
constexpr Key kNoKey = 0;                 // bytes taken that make no key
constexpr std::size_t kMaxSequence = 32;  // longest sequence held, ESC and introducer included
// The highest xterm modifier parameter: 1 + Shift + Alt + Ctrl + Meta.
constexpr int kMaxModifierParameter = 16;

// Modifier bits as xterm counts them; its parameter is 1 plus these.
constexpr int kShift = 1;
constexpr int kCtrl = 4;

// ----------------------------------------------------------------------------
// The key tables

enum class Introducer { Csi, Ss3, Linux };  // ESC [, ESC O, ESC [ [

// A key whose sequence ends in a letter (or another final byte) that names it.
struct LetterKey {
  Introducer introducer;
  char final;
  Key key;                      // the key alone, or with Shift alone
  Key ctrlKey = key::kIgnored;  // with Ctrl alone; a function key is kModifiedF with any modifier
  int modifiers = 0;            // modifiers that the final byte itself stands for (rxvt)
};

constexpr LetterKey kLetterKeys[] = {
    // xterm, VTE (GNOME Terminal), tmux, screen, rxvt, the Linux console: cursor keys
    {Introducer::Csi, 'A', key::kUp},
    {Introducer::Csi, 'B', key::kDown},
    {Introducer::Csi, 'C', key::kRight, key::kCtrlRight},
    {Introducer::Csi, 'D', key::kLeft, key::kCtrlLeft},
    // the same in application cursor mode (DECCKM); older xterm and konsole add a modifier digit
    {Introducer::Ss3, 'A', key::kUp},
    {Introducer::Ss3, 'B', key::kDown},
    {Introducer::Ss3, 'C', key::kRight, key::kCtrlRight},
    {Introducer::Ss3, 'D', key::kLeft, key::kCtrlLeft},
    // xterm, VTE, tmux: Home and End in normal cursor mode
    {Introducer::Csi, 'H', key::kHome, key::kCtrlHome},
    {Introducer::Csi, 'F', key::kEnd, key::kCtrlEnd},
    // xterm, VTE: Home and End in application cursor mode
    {Introducer::Ss3, 'H', key::kHome, key::kCtrlHome},
    {Introducer::Ss3, 'F', key::kEnd, key::kCtrlEnd},
    // xterm, VTE: the keypad's 5 without Num Lock ("Begin")
    {Introducer::Csi, 'E', key::kIgnored},
    {Introducer::Ss3, 'E', key::kIgnored},
    // the Linux console, PuTTY: the keypad's 5 without Num Lock
    {Introducer::Csi, 'G', key::kIgnored},
    // xterm, VTE, tmux, PuTTY in xterm mode: F1-F4 (the VT100's PF1-PF4)
    {Introducer::Ss3, 'P', key::kF1},
    {Introducer::Ss3, 'Q', key::kF1 + 1},
    {Introducer::Ss3, 'R', key::kF1 + 2},
    {Introducer::Ss3, 'S', key::kF1 + 3},
    // xterm, VTE: F1-F4 with modifiers (CSI 1;2P is Shift-F1)
    {Introducer::Csi, 'P', key::kF1},
    {Introducer::Csi, 'Q', key::kF1 + 1},
    {Introducer::Csi, 'R', key::kF1 + 2},
    {Introducer::Csi, 'S', key::kF1 + 3},
    // the Linux console: F1-F5
    {Introducer::Linux, 'A', key::kF1},
    {Introducer::Linux, 'B', key::kF1 + 1},
    {Introducer::Linux, 'C', key::kF1 + 2},
    {Introducer::Linux, 'D', key::kF1 + 3},
    {Introducer::Linux, 'E', key::kF1 + 4},
    // all of them: Shift-Tab (back tab)
    {Introducer::Csi, 'Z', key::kShiftTab},
    // rxvt: Shift with the cursor keys
    {Introducer::Csi, 'a', key::kUp, key::kIgnored, kShift},
    {Introducer::Csi, 'b', key::kDown, key::kIgnored, kShift},
    {Introducer::Csi, 'c', key::kRight, key::kCtrlRight, kShift},
    {Introducer::Csi, 'd', key::kLeft, key::kCtrlLeft, kShift},
    // rxvt: Ctrl with the cursor keys
    {Introducer::Ss3, 'a', key::kUp, key::kIgnored, kCtrl},
    {Introducer::Ss3, 'b', key::kDown, key::kIgnored, kCtrl},
    {Introducer::Ss3, 'c', key::kRight, key::kCtrlRight, kCtrl},
    {Introducer::Ss3, 'd', key::kLeft, key::kCtrlLeft, kCtrl},
    // VT100, xterm, rxvt: the keypad in application mode (DECKPAM)
    {Introducer::Ss3, 'M', key::kEnter},
    {Introducer::Ss3, 'X', '='},
    {Introducer::Ss3, 'j', '*'},
    {Introducer::Ss3, 'k', '+'},
    {Introducer::Ss3, 'l', ','},
    {Introducer::Ss3, 'm', '-'},
    {Introducer::Ss3, 'n', '.'},
    {Introducer::Ss3, 'o', '/'},
    {Introducer::Ss3, 'p', '0'},
    {Introducer::Ss3, 'q', '1'},
    {Introducer::Ss3, 'r', '2'},
    {Introducer::Ss3, 's', '3'},
    {Introducer::Ss3, 't', '4'},
    {Introducer::Ss3, 'u', '5'},
    {Introducer::Ss3, 'v', '6'},
    {Introducer::Ss3, 'w', '7'},
    {Introducer::Ss3, 'x', '8'},
    {Introducer::Ss3, 'y', '9'},
    // xterm, VTE, tmux: focus in and out (focus events on)
    {Introducer::Csi, 'I', kNoKey},
    {Introducer::Csi, 'O', kNoKey},
};

// A key of the VT220's numbered kind: CSI number ~, with xterm's modifier as
// a second parameter, or rxvt's $ ^ @ in place of the ~.
struct NumberedKey {
  int number;
  Key key;                      // the key alone, or with Shift alone
  Key ctrlKey = key::kIgnored;  // with Ctrl alone; a function key is kModifiedF with any modifier
};

constexpr NumberedKey kNumberedKeys[] = {
    {1, key::kHome, key::kCtrlHome},  // xterm, VTE, tmux, screen, the Linux console, PuTTY
    {2, key::kIns},                   // all of them
    {3, key::kDel},                   // all of them
    {4, key::kEnd, key::kCtrlEnd},    // tmux, screen, the Linux console, PuTTY
    {5, key::kPgUp, key::kCtrlPgUp},  // all of them
    {6, key::kPgDn, key::kCtrlPgDn},  // all of them
    {7, key::kHome, key::kCtrlHome},  // rxvt
    {8, key::kEnd, key::kCtrlEnd},    // rxvt
    {11, key::kF1},                   // rxvt, PuTTY, xterm's VT220 keyboard
    {12, key::kF1 + 1},               // rxvt, PuTTY, xterm's VT220 keyboard
    {13, key::kF1 + 2},               // rxvt, PuTTY, xterm's VT220 keyboard
    {14, key::kF1 + 3},               // rxvt, PuTTY, xterm's VT220 keyboard
    {15, key::kF1 + 4},               // xterm, VTE, tmux, rxvt, PuTTY
    {17, key::kF1 + 5},               // all of them: F6
    {18, key::kF1 + 6},               // F7
    {19, key::kF1 + 7},               // F8
    {20, key::kF1 + 8},               // F9
    {21, key::kF1 + 9},               // F10
    {23, key::kF1 + 10},              // F11; rxvt and the Linux console also for Shift-F1
    {24, key::kF1 + 11},              // F12; rxvt and the Linux console also for Shift-F2
    {25, key::kModifiedF},            // F13 to F20: Shift-F3 to Shift-F10 on rxvt and
    {26, key::kModifiedF},            // the Linux console
    {28, key::kModifiedF},
    {29, key::kModifiedF},
    {31, key::kModifiedF},
    {32, key::kModifiedF},
    {33, key::kModifiedF},
    {34, key::kModifiedF},
    {200, kNoKey},  // xterm, VTE, tmux: bracketed paste begins
    {201, kNoKey},  // bracketed paste ends
};

// rxvt puts the modifiers of a numbered key into its final byte.
constexpr int finalModifiers(char final) {
  switch (final) {
    case '$':
      return kShift;
    case '^':
      return kCtrl;
    case '@':
      return kCtrl | kShift;
    default:
      return 0;  // '~'
  }
}

// ----------------------------------------------------------------------------
// Sequences

constexpr bool isFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
// Parameter and intermediate bytes.
constexpr bool isMiddleByte(unsigned char c) { return c >= 0x20 && c <= 0x3F; }

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// rxvt ends a numbered key with Shift in '$' (CSI 2 $ is Shift-Ins): one
// number and nothing else before it. Elsewhere '$' is an intermediate byte.
bool endsRxvtShiftKey(std::string_view parameters) {
  return !parameters.empty() && std::all_of(parameters.begin(), parameters.end(), isDigit);
}

constexpr bool isFunctionOrModified(Key k) { return isFunctionKey(k) || k == key::kModifiedF; }

Key withModifiers(Key plain, Key ctrl, int modifiers) {
  if (plain == kNoKey || modifiers == 0) return plain;
  if (isFunctionOrModified(plain)) return key::kModifiedF;
  if (modifiers == kShift) return plain;
  if (modifiers == kCtrl) return ctrl;
  return key::kIgnored;
}

// The numeric parameters of a sequence: at most three, digits and ';' only.
struct Parameters {
  int values[3] = {0, 0, 0};  // 0 where a parameter is empty
  int count = 0;              // parameters given; an empty list has none
};

std::optional<Parameters> parseParameters(std::string_view text) {
  Parameters p;
  if (text.empty()) return p;
  p.count = 1;
  for (char c : text) {
    if (c == ';') {
      if (++p.count > 3) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      int& v = p.values[p.count - 1];
      if (v < 10000) v = v * 10 + (c - '0');
    } else {
      return std::nullopt;  // private markers, sub-parameters, intermediates
    }
  }
  return p;
}

// xterm's modifier parameter as bits: 1 (or nothing) is none.
constexpr int modifierBits(int parameter) { return parameter > 1 ? parameter - 1 : 0; }

Key letterKey(Introducer introducer, const Parameters& p, char final) {
  for (const LetterKey& entry : kLetterKeys) {
    if (entry.introducer != introducer || entry.final != final) continue;
    int modifiers;
    if (p.count == 0) {
      modifiers = entry.modifiers;
    } else if (p.count == 3) {
      return kNoKey;
    } else if (entry.modifiers != 0 || (p.count == 2 && p.values[0] > 1) ||
               p.values[p.count - 1] > kMaxModifierParameter) {
      return kNoKey;  // a cursor position report (CSI row ; column R) lands here too
    } else {
      modifiers = modifierBits(p.values[p.count - 1]);
    }
    return withModifiers(entry.key, entry.ctrlKey, modifiers);
  }
  return kNoKey;
}

// xterm's form for a key with modifiers that has no sequence of its own,
// CSI 27 ; m ; code ~, which Ghostty sends by default for Enter and Esc with
// Shift or Ctrl: as on the PC, Shift-Enter is Enter, Shift-Esc is Esc and
// Ctrl-Enter is code 10 (Ctrl-J); every other is ignored.
Key otherKey(const Parameters& p) {
  const int modifiers = modifierBits(p.values[1]);
  const int code = p.values[2];
  if (modifiers == kShift && (code == key::kEnter || code == key::kEsc)) return code;
  if (modifiers == kCtrl && code == key::kEnter) return key::kCtrlJ;
  return key::kIgnored;
}

Key numberedKey(const Parameters& p, char final) {
  if (p.count == 3) return final == '~' && p.values[0] == 27 ? otherKey(p) : kNoKey;
  if (p.count == 0 || (final != '~' && p.count != 1)) return kNoKey;
  if (p.count == 2 && p.values[1] > kMaxModifierParameter) return kNoKey;
  for (const NumberedKey& entry : kNumberedKeys) {
    if (entry.number != p.values[0]) continue;
    int modifiers = p.count == 2 ? modifierBits(p.values[1]) : finalModifiers(final);
    return withModifiers(entry.key, entry.ctrlKey, modifiers);
  }
  return kNoKey;
}

Key sequenceKey(Introducer introducer, std::string_view parameters, char final) {
  std::optional<Parameters> p = parseParameters(parameters);
  if (!p) return kNoKey;
  if (introducer == Introducer::Csi && (final == '~' || finalModifiers(final) != 0)) {
    return numberedKey(*p, final);
  }
  return letterKey(introducer, *p, final);
}

// ----------------------------------------------------------------------------
// One step of decoding

// What the bytes at the front make.
struct Step {
  std::size_t length = 0;  // bytes taken
  Key key = kNoKey;        // the key they make, if any
  bool needMore = false;   // the start of a sequence: nothing taken, more bytes decide
  Skip skip = Skip::None;  // too long to hold: the rest of it is to be dropped
  std::optional<int> cursorStyle = std::nullopt;  // the cursor style the terminal reported
  bool answered = false;  // the answer to the cursor-style request came, with a style or not
};

constexpr Step kNeedMore{0, kNoKey, true};

Key controlKey(unsigned char c) {
  switch (c) {
    case 0x00:
      return key::kCtrl2;
    case 0x7F:
      return key::kBackspace;  // the Backspace key of most terminals
    default:
      return c;  // ASCII; 8 is Backspace too, 13 Enter, 10 Ctrl-J, ...
  }
}

// One UTF-8 character; b[0] is 0x80 or above.
Step decodeUtf8(std::string_view b, bool final) {
  auto lead = static_cast<unsigned char>(b[0]);
  std::size_t need;           // continuation bytes
  unsigned char low = 0x80;   // the range of the first continuation byte, which
  unsigned char high = 0xBF;  // excludes overlong forms, surrogates and > U+10FFFF
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, key::kBadChar};  // a stray continuation byte, C0, C1 or F5 to FF
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i == b.size()) return final ? Step{i, key::kBadChar} : kNeedMore;
    auto d = static_cast<unsigned char>(b[i]);
    if (d < low || d > high) return {i, key::kBadChar};
    c = (c << 6) | (d & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {need + 1, glyphKey(c)};
}

// A CSI or SS3 sequence; b[0] is ESC, b[1] '[' or 'O'.
Step decodeSequence(std::string_view b, bool final) {
  Introducer introducer = b[1] == 'O' ? Introducer::Ss3 : Introducer::Csi;
  std::size_t body = 2;
  if (introducer == Introducer::Csi && b.size() > 2 && b[2] == '[') {
    introducer = Introducer::Linux;
    body = 3;
  }
  for (std::size_t i = body;; ++i) {
    if (i == kMaxSequence) return {i, kNoKey, false, Skip::Sequence};
    if (i == b.size()) {
      if (!final) return kNeedMore;
      // ESC O alone is Alt with Shift-O; any other sequence cut short is dropped.
      return {i, b.size() == 2 && introducer == Introducer::Ss3 ? key::kAltKey : kNoKey};
    }
    auto c = static_cast<unsigned char>(b[i]);
    const bool rxvtShift =
        c == '$' && introducer == Introducer::Csi && endsRxvtShiftKey(b.substr(body, i - body));
    if (isMiddleByte(c) && !rxvtShift) continue;
    if (!isFinalByte(c) && !rxvtShift) return {i, kNoKey};  // broken off: c starts afresh
    if (introducer == Introducer::Csi && c == 'M' && i == body) {
      // An X10 mouse report: three bytes of button and position follow.
      if (b.size() >= i + 4) return {i + 4, kNoKey};
      return final ? Step{b.size(), kNoKey} : kNeedMore;
    }
    return {i + 1, sequenceKey(introducer, b.substr(body, i - body), static_cast<char>(c))};
  }
}

// The second byte of the control strings: DCS, OSC, SOS, PM, APC.
constexpr bool isStringIntroducer(unsigned char c) {
  return c == 'P' || c == ']' || c == 'X' || c == '^' || c == '_';
}

// The body of a DCS string that answers the cursor-style request: "1$r", the
// DECSCUSR number (0 to 6), " q".
std::optional<int> cursorStyleReply(std::string_view body) {
  constexpr std::string_view kHead = "1$r";
  constexpr std::string_view kTail = " q";
  if (body.size() < kHead.size() + kTail.size() + 1 || !body.starts_with(kHead) ||
      !body.ends_with(kTail)) {
    return std::nullopt;
  }
  std::string_view number = body.substr(kHead.size(), body.size() - kHead.size() - kTail.size());
  if (number.size() > 2 || !std::all_of(number.begin(), number.end(), isDigit)) {
    return std::nullopt;
  }
  int style = 0;
  for (char d : number) style = style * 10 + (d - '0');
  if (style > 6) return std::nullopt;
  return style;
}

// A control string held whole; b[0] is ESC, b[1] its introducer, and more
// bytes follow it.
Step decodeString(std::string_view b, bool final) {
  const bool osc = b[1] == ']';
  for (std::size_t i = 2;; ++i) {
    if (i == kMaxSequence) return {i, kNoKey, false, osc ? Skip::OscString : Skip::String};
    if (i == b.size()) return final ? Step{i, kNoKey} : kNeedMore;
    auto c = static_cast<unsigned char>(b[i]);
    if (c == kBelByte && osc) return {i + 1, kNoKey};
    if (c != kEscByte) continue;
    if (i + 1 == b.size()) return final ? Step{i + 1, kNoKey} : kNeedMore;
    if (b[i + 1] != '\\') return {i, kNoKey};  // broken off: the ESC starts afresh
    Step step{i + 2, kNoKey};
    if (b[1] == 'P') step.cursorStyle = cursorStyleReply(b.substr(2, i - 2));
    return step;
  }
}

// The answer to the cursor-style request while it is awaited; b[0] is ESC,
// b[1] 'P', and more bytes follow. It is taken only while the bytes follow
// its form: at the first that cannot, ESC P is Alt-Shift-P. Cut short by the
// wait, it is dropped, as a string is.
Step decodeAnswer(std::string_view b, bool final) {
  const Step altP{2, key::kAltKey};
  const Step cutShort = final ? Step{b.size(), kNoKey} : kNeedMore;
  std::size_t i = 2;
  // 0 (a request it does not know) or 1, then "$r".
  for (std::string_view accepted : {"01", "$", "r"}) {
    if (i == b.size()) return cutShort;
    if (accepted.find(b[i]) == accepted.npos) return altP;
    ++i;
  }
  // The style: up to two digits, then " q".
  for (std::size_t digits = 0; digits < 2 && i < b.size() && isDigit(b[i]); ++digits) ++i;
  if (i == b.size()) return cutShort;
  if (b[i] == ' ') {
    if (++i == b.size()) return cutShort;
    if (b[i] != 'q') return altP;
    if (++i == b.size()) return cutShort;
  }
  // ST.
  if (static_cast<unsigned char>(b[i]) != kEscByte) return altP;
  if (++i == b.size()) return cutShort;
  if (b[i] != '\\') return altP;
  Step step{i + 1, kNoKey};
  step.cursorStyle = cursorStyleReply(b.substr(2, i - 3));
  step.answered = true;
  return step;
}

// Bytes that begin with ESC.
Step decodeEscape(std::string_view b, bool utf8, bool answerAwaited, bool final) {
  if (b.size() == 1) return final ? Step{1, key::kEsc} : kNeedMore;
  auto c = static_cast<unsigned char>(b[1]);
  if (c == '[' || c == 'O') return decodeSequence(b, final);
  if (isStringIntroducer(c)) {
    // Alone when the wait ran out: Alt with that character.
    if (b.size() == 2)
      return final ? Step{2, isLetterOrDigit(c) ? key::kAltKey : key::kIgnored} : kNeedMore;
    if (c == 'P' && answerAwaited) return decodeAnswer(b, final);
    return decodeString(b, final);
  }
  if (c == kEscByte) {
    if (b.size() == 2) return final ? Step{1, key::kEsc} : kNeedMore;
    if (b[2] != '[' && b[2] != 'O') return {1, key::kEsc};
    // Alt with a special key: Alt with a function key is a modified one.
    Step inner = decodeSequence(b.substr(1), final);
    if (inner.needMore) return inner;
    Key k = inner.key == kNoKey               ? kNoKey
            : isFunctionOrModified(inner.key) ? key::kModifiedF
                                              : key::kIgnored;
    return {inner.length + 1, k, false, inner.skip};
  }
  if (isLetterOrDigit(c)) return {2, key::kAltKey};
  // Alt with any other character, a UTF-8 one taken whole.
  Step character = c >= 0x80 && utf8 ? decodeUtf8(b.substr(1), final) : Step{1};
  if (character.needMore) return character;
  return {character.length + 1, key::kIgnored};
}

Step decode(std::string_view b, bool utf8, bool answerAwaited, bool final) {
  auto c = static_cast<unsigned char>(b[0]);
  if (c == kEscByte) return decodeEscape(b, utf8, answerAwaited, final);
  if (c < 0x80) return {1, controlKey(c)};
  if (!utf8) return {1, c};
  return decodeUtf8(b, final);
}

// How many bytes of the rest of a runaway sequence lie at the front of b, its
// final byte included; `ended` tells whether it ended there.
std::size_t skipSequence(std::string_view b, bool& ended) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    auto c = static_cast<unsigned char>(b[i]);
    if (isMiddleByte(c)) continue;
    ended = true;
    return isFinalByte(c) ? i + 1 : i;
  }
  ended = false;
  return b.size();
}

// The same for the rest of a control string, its terminator included. An
// ESC at the end of b is held for the byte after it unless the wait ran out
// (`final`).
std::size_t skipString(std::string_view b, bool osc, bool final, bool& ended) {
  ended = true;
  for (std::size_t i = 0; i < b.size(); ++i) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c == kBelByte && osc) return i + 1;
    if (c != kEscByte) continue;
    if (i + 1 == b.size()) {
      ended = final;
      return final ? i + 1 : i;
    }
    return b[i + 1] == '\\' ? i + 2 : i;
  }
  ended = false;
  return b.size();
}

}  // namespace

// ----------------------------------------------------------------------------
// The decoder

KeyDecoder::KeyDecoder(Charset charset, bool normalCursorKeys)
    : charset_(charset), utf8_(charset == Charset::Utf8), normalCursorKeys_(normalCursorKeys) {}

void KeyDecoder::feed(std::string_view bytes) {
  // Let go of the bytes decoded once they are at least half of the buffer,
  // so that every byte is moved a bounded number of times.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    expireAt_ = expireAt_ != std::string::npos && expireAt_ > start_ ? expireAt_ - start_
                                                                     : std::string::npos;
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<Key> KeyDecoder::next() {
  while (start_ < buffer_.size()) {
    if (expireAt_ != std::string::npos && start_ >= expireAt_) expireAt_ = std::string::npos;
    const bool expired = expireAt_ != std::string::npos;
    const std::string_view bytes(buffer_.data() + start_,
                                 (expired ? expireAt_ : buffer_.size()) - start_);
    if (skip_ != Skip::None) {
      bool ended = false;
      start_ += skip_ == Skip::Sequence
                    ? skipSequence(bytes, ended)
                    : skipString(bytes, skip_ == Skip::OscString, expired, ended);
      if (ended || expired) {
        skip_ = Skip::None;
      } else if (start_ < buffer_.size()) {
        return std::nullopt;  // an ESC that may begin the terminator
      }
      continue;
    }
    Step step = decode(bytes, utf8_, awaitingCursorStyle_, expired);
    if (step.needMore) return std::nullopt;
    if (step.length == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80 &&
        (charset_ == Charset::Latin1 || charset_ == Charset::Latin9)) {
      const auto byte = static_cast<unsigned char>(bytes[0]);
      step.key = byte < 0xA0 ? key::kBadChar : glyphKey(fromLatin(byte, charset_));
    }
    if (normalCursorKeys_ && step.length == 3 && bytes[1] == 'O') {
      // PuTTY in normal cursor-key mode: Ctrl with the arrows.
      switch (bytes[2]) {
        case 'C':
          step.key = key::kCtrlRight;
          break;
        case 'D':
          step.key = key::kCtrlLeft;
          break;
        case 'A':
        case 'B':
          step.key = key::kIgnored;
          break;
        default:
          break;
      }
    }
    start_ += step.length;
    skip_ = step.skip;
    if (step.cursorStyle) cursorStyle_ = step.cursorStyle;
    if (step.answered) awaitingCursorStyle_ = false;
    if (step.key != kNoKey) return step.key;
  }
  return std::nullopt;
}

bool KeyDecoder::waitingForMore() const {
  if (skip_ != Skip::None) return true;
  if (start_ == buffer_.size()) return false;
  if (expireAt_ != std::string::npos && start_ < expireAt_) return false;
  return decode(std::string_view(buffer_).substr(start_), utf8_, awaitingCursorStyle_, false)
      .needMore;
}

bool KeyDecoder::waitingForCharacter() const {
  return skip_ == Skip::None && waitingForMore() &&
         static_cast<unsigned char>(buffer_[start_]) >= 0x80;
}

KeyDecoder::StringWait KeyDecoder::waitingForString() const {
  if (skip_ == Skip::String || skip_ == Skip::OscString) return StringWait::Begun;
  if (skip_ != Skip::None || !waitingForMore()) return StringWait::None;
  const std::string_view held = std::string_view(buffer_).substr(start_);
  if (held.size() < 2 || static_cast<unsigned char>(held[0]) != kEscByte ||
      !isStringIntroducer(static_cast<unsigned char>(held[1]))) {
    return StringWait::None;
  }
  return held.size() == 2 ? StringWait::Introducer : StringWait::Begun;
}

void KeyDecoder::timeout() {
  expireAt_ = buffer_.size();
  if (start_ == buffer_.size()) skip_ = Skip::None;
}

void KeyDecoder::clear() {
  buffer_.clear();
  start_ = 0;
  expireAt_ = std::string::npos;
  skip_ = Skip::None;
}

std::size_t KeyDecoder::buffered() const { return buffer_.size() - start_; }

}  // namespace terminal
