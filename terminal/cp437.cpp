// SPDX-License-Identifier: MIT
#include "terminal/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>

// Every table here is built at compile time: nothing runs at start-up.

namespace terminal::cp437 {

namespace {

// The glyphs of codes 0 to 31: code 0 shows as a space, the others as the
// PC's graphic characters.
constexpr char32_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00  ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08 ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10 ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18 ↑ ↓ → ← ∟ ↔ ▲ ▼
};

// The glyphs of codes 127 to 255.
constexpr char32_t kUpperGlyphs[129] = {
    0x2302,  // 7F ⌂
    0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80 Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88 ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4,
    0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90 É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98 ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0 á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8 ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556,  // B0 ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510,  // B8 ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F,  // C0 └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567,  // C8 ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B,  // D0 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588,
    0x2584, 0x258C, 0x2590, 0x2580,  // D8 ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0 α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229,  // E8 Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264,
    0x2320, 0x2321, 0x00F7, 0x2248,  // F0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8 ° ∙ · √ ⁿ ² ■ (no-break space)
};

constexpr std::array<char32_t, 256> kGlyphs = [] {
  std::array<char32_t, 256> glyphs{};
  for (int c = 0; c < 32; ++c) glyphs[c] = kControlGlyphs[c];
  for (int c = 32; c < 127; ++c) glyphs[c] = static_cast<char32_t>(c);
  for (int c = 127; c < 256; ++c) glyphs[c] = kUpperGlyphs[c - 127];
  return glyphs;
}();

// ----------------------------------------------------------------------------
// UTF-8 of each glyph

// Every glyph lies in the Basic Multilingual Plane: three bytes at most.
constexpr GlyphBytes encode(char32_t c) {
  if (c < 0x80) return {{static_cast<char>(c), 0, 0}, 1};
  if (c < 0x800) {
    return {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
  }
  return {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
           static_cast<char>(0x80 | (c & 0x3F))},
          3};
}

constexpr std::array<GlyphBytes, 256> kUtf8 = [] {
  std::array<GlyphBytes, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = encode(kGlyphs[c]);
  return table;
}();

static_assert(std::all_of(kGlyphs.begin(), kGlyphs.end(), [](char32_t c) { return c < 0x10000; }));

// ----------------------------------------------------------------------------
// From a glyph back to its code

struct GlyphCode {
  char32_t glyph;
  std::uint8_t code;
  constexpr bool operator<(const GlyphCode& other) const { return glyph < other.glyph; }
};

// Characters that share a glyph with one of the code page's own: the PC's
// Greek letters and symbols served for both meanings.
constexpr GlyphCode kAliases[] = {
    {0x03B2, 0xE1},  // β, the PC's ß
    {0x03BC, 0xE6},  // μ, the PC's µ
    {0x2126, 0xEA},  // Ω ohm sign
    {0x2211, 0xE4},  // ∑ n-ary summation
    {0x03D5, 0xED},  // ϕ phi symbol
    {0x2205, 0xED},  // ∅ empty set
    {0x2208, 0xEE},  // ∈ element of
};

// Every glyph that is not its own ASCII code (1 to 31 and 127 to 255), and
// the aliases, sorted by glyph for a binary search.
constexpr auto kByGlyph = [] {
  constexpr std::size_t kOwn = 31 + 129;
  std::array<GlyphCode, kOwn + std::size(kAliases)> table{};
  std::size_t n = 0;
  for (int c = 1; c < 256; ++c) {
    if (c < 32 || c >= 127) table[n++] = {kGlyphs[c], static_cast<std::uint8_t>(c)};
  }
  for (const GlyphCode& alias : kAliases) table[n++] = alias;
  std::sort(table.begin(), table.end());
  return table;
}();

static_assert(std::adjacent_find(kByGlyph.begin(), kByGlyph.end(),
                                 [](const GlyphCode& a, const GlyphCode& b) {
                                   return a.glyph == b.glyph;
                                 }) == kByGlyph.end(),
              "two codes claim one glyph");
static_assert(kByGlyph.front().glyph >= 0xA0, "a glyph collides with ASCII or a control code");

// ----------------------------------------------------------------------------
// ASCII stand-ins

// Codes 0 to 31: faces and suits, arrows, and marks.
constexpr char kControlStandIns[] = " oo*****#o#????*><|!PS-|^v><L-^v";
// Codes 128 to 255, one row of 16 per line.
constexpr char kUpperStandIns[] =
    "CueaaaaceeeiiiAA"  // 80 Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf"  // 90 É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--?"
    "?!<>"              // A0 á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "###|++++++|+++++"  // B0 shades, then box drawing
    "++++-++++++++-++"  // C0 box drawing
    "+++++++++++#####"  // D0 box drawing, then blocks
    "asGpSsutFOOd?fen"  // E0 α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><||/~o..vn2# ";  // F0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ (no-break space)
static_assert(sizeof kControlStandIns == 32 + 1 && sizeof kUpperStandIns == 128 + 1);

constexpr std::array<char, 256> kStandIns = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 32; ++c) table[c] = kControlStandIns[c];
  for (int c = 32; c < 127; ++c) table[c] = static_cast<char>(c);
  table[127] = '^';  // ⌂
  for (int c = 128; c < 256; ++c) table[c] = kUpperStandIns[c - 128];
  return table;
}();

}  // namespace

char32_t toUnicode(std::uint8_t code) { return kGlyphs[code]; }

std::string_view utf8(std::uint8_t code) {
  const GlyphBytes& g = kUtf8[code];
  return {g.bytes, g.size};
}

char standIn(std::uint8_t code) { return kStandIns[code]; }

// Control code points (U+0000 to U+001F, U+007F) have no glyph: code page
// 437 shows its codes 0 to 31 and 127 as pictures, so those come back only
// from the pictures.
std::optional<std::uint8_t> fromUnicode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  const GlyphCode* found = std::lower_bound(kByGlyph.begin(), kByGlyph.end(), GlyphCode{c, 0});
  if (found == kByGlyph.end() || found->glyph != c) return std::nullopt;
  return found->code;
}

}  // namespace terminal::cp437

namespace terminal {

namespace {

// Where ISO-8859-15 differs from ISO-8859-1.
struct Latin9Change {
  unsigned char byte;
  char32_t c;
};
constexpr Latin9Change kLatin9[] = {{0xA4, U'\u20AC'}, {0xA6, U'\u0160'}, {0xA8, U'\u0161'},
                                    {0xB4, U'\u017D'}, {0xB8, U'\u017E'}, {0xBC, U'\u0152'},
                                    {0xBD, U'\u0153'}, {0xBE, U'\u0178'}};

// A codeset's name as the C library compares them: letters and digits
// alone, in lower case ("ISO-8859-1", "iso88591" and "ISO8859_1" are one).
bool sameCodeset(std::string_view name, std::string_view normal) {
  std::size_t matched = 0;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) continue;
    if (matched == normal.size() || normal[matched] != c) return false;
    ++matched;
  }
  return matched == normal.size();
}

constexpr std::optional<unsigned char> latinByte(char32_t c, Charset charset) {
  if (charset == Charset::Latin9) {
    for (const Latin9Change& change : kLatin9) {
      if (change.c == c) return change.byte;
      if (change.byte == c) return std::nullopt;  // the Latin-1 character it replaced
    }
  }
  if (c < 0x100) return static_cast<unsigned char>(c);
  return std::nullopt;
}

template <typename Glyph>
constexpr std::array<GlyphBytes, 256> glyphTable(Glyph glyph) {
  std::array<GlyphBytes, 256> table{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    table[code] = c >= 32 && c < 127 ? GlyphBytes{{static_cast<char>(c), 0, 0}, 1} : glyph(c);
  }
  return table;
}

constexpr GlyphBytes oneByte(char c) { return {{c, 0, 0}, 1}; }

// An 8-bit charset shows a glyph it has; not a C0 or C1 control, which
// would act instead of showing.
constexpr GlyphBytes latinGlyph(std::uint8_t code, Charset charset) {
  const std::optional<unsigned char> byte = latinByte(cp437::kGlyphs[code], charset);
  const bool shows = byte && ((*byte >= 0x20 && *byte < 0x7F) || *byte >= 0xA0);
  return oneByte(shows ? static_cast<char>(*byte) : '?');
}

constexpr auto kUtf8Glyphs = glyphTable([](std::uint8_t c) { return cp437::kUtf8[c]; });
constexpr auto kAsciiGlyphs =
    glyphTable([](std::uint8_t c) { return oneByte(cp437::kStandIns[c]); });
constexpr auto kLatin1Glyphs =
    glyphTable([](std::uint8_t c) { return latinGlyph(c, Charset::Latin1); });
constexpr auto kLatin9Glyphs =
    glyphTable([](std::uint8_t c) { return latinGlyph(c, Charset::Latin9); });

}  // namespace

// A locale name is language[_territory][.codeset][@modifier], and its
// codeset is compared whole: ISO-8859-10, -13, -14 and -16 are not Latin-1.
// A name that is a codeset alone (macOS sets LC_CTYPE=UTF-8) counts as one;
// the @euro modifier on a name without a codeset is ISO-8859-15, as the C
// library has it.
Charset charsetOfLocale(std::string_view name) {
  const std::string_view base = name.substr(0, name.find('@'));
  const bool euro = base.size() < name.size() && name.substr(base.size() + 1) == "euro";
  const std::size_t dot = base.find('.');
  const std::string_view codeset = dot == base.npos ? base : base.substr(dot + 1);
  if (sameCodeset(codeset, "utf8")) return Charset::Utf8;
  if (sameCodeset(codeset, "iso885915")) return Charset::Latin9;
  if (sameCodeset(codeset, "iso88591")) return Charset::Latin1;
  if (euro && dot == base.npos) return Charset::Latin9;
  return Charset::Ascii;
}

char32_t fromLatin(unsigned char byte, Charset charset) {
  if (charset == Charset::Latin9) {
    for (const Latin9Change& change : kLatin9) {
      if (change.byte == byte) return change.c;
    }
  }
  return byte;
}

std::optional<unsigned char> toLatin(char32_t c, Charset charset) { return latinByte(c, charset); }

const std::array<GlyphBytes, 256>& glyphBytes(Charset charset) {
  switch (charset) {
    case Charset::Utf8:
      return kUtf8Glyphs;
    case Charset::Latin1:
      return kLatin1Glyphs;
    case Charset::Latin9:
      return kLatin9Glyphs;
    case Charset::Ascii:
      break;
  }
  return kAsciiGlyphs;
}

}  // namespace terminal
