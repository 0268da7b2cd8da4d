// SPDX-License-Identifier: MIT
#include "terminal/cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/input/key_decoder.h"
#include "terminal/output/glyph.h"

namespace terminal::cp437 {
namespace {

// An encoder of our own to hold utf8() against.
std::string encodeUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(Cp437, EveryCodeComesBackFromItsGlyph) {
  for (int c = 1; c < 256; ++c) {
    EXPECT_EQ(fromUnicode(toUnicode(static_cast<std::uint8_t>(c))), c) << "code " << c;
  }
}

TEST(Cp437, GlyphsOfKnownCodes) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},        {1, U'\u263A'},   {3, U'\u2665'},   {7, U'\u2022'},   {8, U'\u25D8'},
      {10, U'\u25D9'},  {13, U'\u266A'},  {15, U'\u263C'},  {20, U'\u00B6'},  {21, U'\u00A7'},
      {24, U'\u2191'},  {27, U'\u2190'},  {28, U'\u221F'},  {31, U'\u25BC'},  {127, U'\u2302'},
      {128, U'\u00C7'}, {142, U'\u00C4'}, {155, U'\u00A2'}, {158, U'\u20A7'}, {159, U'\u0192'},
      {169, U'\u2310'}, {176, U'\u2591'}, {179, U'\u2502'}, {186, U'\u2551'}, {196, U'\u2500'},
      {201, U'\u2554'}, {205, U'\u2550'}, {218, U'\u250C'}, {219, U'\u2588'}, {223, U'\u2580'},
      {224, U'\u03B1'}, {225, U'\u00DF'}, {230, U'\u00B5'}, {236, U'\u221E'}, {249, U'\u2219'},
      {250, U'\u00B7'}, {252, U'\u207F'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(toUnicode(c.code), c.glyph) << "code " << int{c.code};
  for (int c = 32; c < 127; ++c) EXPECT_EQ(toUnicode(static_cast<std::uint8_t>(c)), char32_t(c));
}

TEST(Cp437, Utf8IsTheGlyphEncoded) {
  for (int c = 0; c < 256; ++c) {
    auto code = static_cast<std::uint8_t>(c);
    std::string_view bytes = utf8(code);
    EXPECT_EQ(bytes, encodeUtf8(toUnicode(code))) << "code " << c;
    EXPECT_EQ(bytes.data(), utf8(code).data()) << "not static storage: code " << c;
  }
}

TEST(Cp437, FromUnicode) {
  for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_EQ(fromUnicode(c), c);
  // Control code points are no glyphs; others the code page lacks.
  const char32_t lacking[] = {0x00,   0x01,    0x0D,     0x1B,     0x1F,      0x7F,
                              0x80,   0x9B,    0x9F,     0x20AC,   0x2603,    0xD800,
                              0xFFFD, 0x1F600, 0x10FFFF, 0x110000, 0xFFFFFFFF};
  for (char32_t c : lacking) {
    EXPECT_EQ(fromUnicode(c), std::nullopt) << std::hex << "U+" << std::uint32_t{c};
  }
  // Characters that share a glyph with one of the code page's own.
  struct Alias {
    char32_t c;
    std::uint8_t code;
  };
  const Alias aliases[] = {{0x03B2, 225}, {0x03BC, 230}, {0x2126, 234}, {0x2211, 228},
                           {0x03D5, 237}, {0x2205, 237}, {0x2208, 238}};
  for (Alias a : aliases) {
    EXPECT_EQ(fromUnicode(a.c), a.code) << std::hex << "U+" << std::uint32_t{a.c};
  }
}

TEST(Cp437, StandInsArePrintableAscii) {
  for (int c = 0; c < 256; ++c) {
    char s = standIn(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(s >= 32 && s <= 126) << "code " << c;
    if (c >= 32 && c <= 126) {
      EXPECT_EQ(s, c);
    }
  }
  EXPECT_EQ(standIn(0), ' ');
}

// The stand-ins follow the glyphs: letters with accents stand as letters of
// the same case,
// box drawing as lines and corners, blocks and shades as '#'.
TEST(Cp437, StandInsFollowTheGlyphs) {
  for (int c = 128; c < 256; ++c) {
    auto code = static_cast<std::uint8_t>(c);
    char32_t g = toUnicode(code);
    char s = standIn(code);
    if (g >= 0xC0 && g <= 0xDE && g != 0xD7) {
      EXPECT_TRUE(s >= 'A' && s <= 'Z') << "code " << c;
    } else if (g >= 0xDF && g <= 0xFF && g != 0xF7) {
      EXPECT_TRUE(s >= 'a' && s <= 'z') << "code " << c;
    } else if (g >= 0x2500 && g <= 0x257F) {
      EXPECT_NE(std::string_view("+-|").find(s), std::string_view::npos) << "code " << c;
    } else if ((g >= 0x2580 && g <= 0x259F) || g == 0x25A0) {
      EXPECT_EQ(s, '#') << "code " << c;
    }
  }
  struct Case {
    std::uint8_t code;
    char standIn;
  };
  const Case cases[] = {
      {128, 'C'}, {130, 'e'}, {144, 'E'}, {152, 'y'}, {133, 'a'}, {142, 'A'},
      {148, 'o'}, {154, 'U'}, {164, 'n'}, {165, 'N'}, {179, '|'}, {186, '|'},
      {196, '-'}, {205, '-'}, {192, '+'}, {197, '+'}, {201, '+'}, {217, '+'},
      {11, '?'},  {24, '^'},  {26, '>'},  {255, ' '},
  };
  for (const Case& c : cases) EXPECT_EQ(standIn(c.code), c.standIn) << "code " << int{c.code};
}

}  // namespace
}  // namespace terminal::cp437

// In an 8-bit locale the glyphs go out in its charset where it has them, as
// "?" where it has not, and typed characters come in through it.
TEST(Charset, EightBitLocalesShowAndTypeTheirOwnCharacters) {
  using terminal::Charset;
  struct Case {
    std::uint8_t code;  // the code page 437 code
    Charset charset;
    char shown;  // the byte the terminal gets
  };
  const Case cases[] = {
      {0x82, Charset::Latin1, '\xE9'},  // é
      {0xAB, Charset::Latin1, '\xBD'},  // ½
      {0xAB, Charset::Latin9, '?'},     // ISO-8859-15 has œ there
      {0x9C, Charset::Latin9, '\xA3'},  // £
      {0xC9, Charset::Latin1, '?'},     // ╔
      {0x01, Charset::Latin1, '?'},     // ☺
      {0xFF, Charset::Latin1, '\xA0'},  // no-break space
      {0x00, Charset::Latin1, ' '},     // code 0 shows as a space, as in every charset
      {'A', Charset::Latin9, 'A'},
  };
  for (const Case& c : cases) {
    std::string out;
    terminal::appendGlyph(c.code, c.charset, out);
    EXPECT_EQ(out, std::string(1, c.shown)) << "code " << int{c.code};
  }

  struct Typed {
    unsigned char byte;
    Charset charset;
    console::Key key;
  };
  const Typed typed[] = {
      {0xE9, Charset::Latin1, 0x82},                    // é
      {0xBD, Charset::Latin1, 0xAB},                    // ½
      {0xBD, Charset::Latin9, console::key::kBadChar},  // œ: not in code page 437
      {0xA4, Charset::Latin9, console::key::kBadChar},  // €
      {0x85, Charset::Latin1, console::key::kBadChar},  // a C1 control
      {0xE9, Charset::Ascii, 0xE9},                     // any other charset: the byte is the code
  };
  for (const Typed& t : typed) {
    terminal::KeyDecoder decoder(t.charset);
    decoder.feed(std::string(1, static_cast<char>(t.byte)));
    EXPECT_EQ(decoder.next(), t.key) << "byte " << int{t.byte};
  }
}

// A locale's codeset is read whole, in any of the C libraries' spellings;
// the other ISO-8859 parts are not Latin-1 or Latin-9.
TEST(Charset, LocaleNamesAreReadByTheirCodesetWhole) {
  using terminal::Charset;
  struct Case {
    const char* locale;
    Charset charset;
  };
  const Case cases[] = {
      {"en_US.UTF-8", Charset::Utf8},
      {"C.utf8", Charset::Utf8},
      {"UTF-8", Charset::Utf8},  // macOS's LC_CTYPE: a codeset alone
      {"de_DE.UTF-8@euro", Charset::Utf8},
      {"de_DE.ISO-8859-1", Charset::Latin1},
      {"de_DE.iso88591", Charset::Latin1},
      {"en_US.ISO8859-1", Charset::Latin1},  // the BSDs' spelling
      {"fr_FR.ISO_8859-1", Charset::Latin1},
      {"en_US.ISO-8859-15", Charset::Latin9},
      {"fr_FR.iso885915@euro", Charset::Latin9},
      {"fr_FR@euro", Charset::Latin9},
      {"is_IS.ISO-8859-10", Charset::Ascii},  // Nordic
      {"lt_LT.ISO-8859-13", Charset::Ascii},  // Baltic
      {"cy_GB.ISO-8859-14", Charset::Ascii},  // Celtic
      {"ro_RO.ISO-8859-16", Charset::Ascii},  // South-Eastern European
      {"pl_PL.ISO-8859-2", Charset::Ascii},
      {"ru_RU.KOI8-R", Charset::Ascii},
      {"en_US.UTF-16", Charset::Ascii},
      {"tt_RU.UTF-8@iqtelif", Charset::Utf8},
      {"de_DE.ISO-8859-1@euro", Charset::Latin1},  // the codeset says it
      {"en_US", Charset::Ascii},
      {"C", Charset::Ascii},
      {"POSIX", Charset::Ascii},
      {"", Charset::Ascii},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::charsetOfLocale(c.locale), c.charset) << c.locale;
  }
}
