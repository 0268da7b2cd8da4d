// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends into keys. It never reads or waits: bytes
// go in through feed(), keys come out of next(), and the caller tells it when
// the wait for the rest of a sequence ran out (a lone Esc).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/cp437.h"
#include "terminal/port.h"

namespace terminal {

// What the decoder drops as the bytes arrive (its own: key_decoder.cpp).
enum class KeySkip : unsigned char;

// A character typed as Unicode, by its glyph: its code page 437 code, or
// key::kBadChar when the code page lacks it. Codes below 128 come back only
// for the pictures of control codes (☺, ♥, ♪, ...), and as literal codes:
// they are characters to enter, never the editing keys that share them.
Key glyphKey(char32_t c);

class KeyDecoder {
 public:
  // Typed characters in UTF-8 or an 8-bit charset become their code page
  // 437 codes (key::kBadChar when the code page lacks them or the bytes are
  // invalid); in any other charset every byte from 128 up is its own
  // character code.
  //
  // With normalCursorKeys set, the terminal's cursor keys are known to be
  // in normal mode (DECCKM reset), where they send CSI sequences: ESC O with
  // an arrow's letter then comes only from PuTTY for Ctrl with that arrow.
  explicit KeyDecoder(Charset charset, bool normalCursorKeys = false);

  // Appends bytes as they came from the terminal; a sequence may be split
  // across calls.
  void feed(std::string_view bytes);

  // The next complete key, or nothing when the bytes held are empty or only
  // the start of a sequence (then waitingForMore() is true).
  std::optional<Key> next();

  // True when the bytes held are the start of a sequence that more bytes
  // could complete.
  bool waitingForMore() const;

  // True when what is held is the start of a UTF-8 character, not of an
  // escape sequence: nothing else can come of it, so it may wait longer.
  bool waitingForCharacter() const;

  // What is held is a control string (ESC P, ESC ], ESC X, ESC ^, ESC _):
  // a terminal's answer, which a slow link may deliver in pieces, and which
  // is never typed. Begun: its introducer and more came, or the rest of a
  // long one is being dropped; Introducer: ESC and the introducer alone,
  // which may as well be Alt with that key.
  enum class StringWait : unsigned char { None, Introducer, Begun };
  StringWait waitingForString() const;

  // The wait for more bytes ran out: the bytes held decode as they stand (a
  // lone Esc becomes key::kEsc, ESC O becomes key::kAltKey (Alt-Shift-O),
  // any other cut-short sequence is dropped).
  void timeout();

  // Forgets every byte held; a reported cursor style stays.
  void clear();

  // Whether the answer to the cursor-style request is awaited: while it is,
  // ESC P is taken as its start only as long as the bytes follow its form
  // (otherwise it is Alt-Shift-P, and what follows is typed); otherwise ESC
  // P begins a control string, dropped whole. An answer that comes ends the
  // wait for it.
  void awaitCursorStyle(bool awaited) { awaitingCursorStyle_ = awaited; }
  bool awaitingCursorStyle() const { return awaitingCursorStyle_; }

  // The cursor style (the DECSCUSR number 0 to 6) from the terminal's last
  // answer to the cursor-style request, once one has been decoded. The
  // answer is never a key.
  std::optional<int> reportedCursorStyle() const { return cursorStyle_; }

  // Bytes held and not yet decoded; stays small (a runaway sequence or a
  // control string is dropped as it arrives once it passes a few dozen
  // bytes).
  std::size_t buffered() const;

 private:
  std::string buffer_;     // bytes fed; those from start_ on are not decoded yet
  std::size_t start_ = 0;  // the first byte not yet decoded
  // When the wait ran out: bytes before this offset decode as they stand,
  // since nothing more will complete them (npos: no wait ran out).
  std::size_t expireAt_ = std::string::npos;
  KeySkip skip_{};                    // what is being dropped as it arrives: nothing yet
  std::optional<int> cursorStyle_;    // the cursor style the terminal last reported
  bool awaitingCursorStyle_ = false;  // the answer to the cursor-style request is awaited
  Charset charset_;                   // of the characters typed
  bool utf8_;                         // ... UTF-8
  bool normalCursorKeys_;             // ESC O and an arrow's letter is Ctrl with the arrow
};

}  // namespace terminal
