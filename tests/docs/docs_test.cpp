// SPDX-License-Identifier: MIT
// The documents held to the program: the key tables of the README and of the
// manual page against the line editor's key table, and the licence as LICENSE,
// the Debian copyright file and the README give it.
//
// A key table is read as a reader reads it: the key names in each entry, and
// what the entry says the keys do. Every key of the editor's table must be
// named in each document, in an entry that says what the key does; a key
// named with its control-key alternative ("Ins (Ctrl-R)", "Ins, Ctrl-R")
// must be the same entry of the table.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/line_editor.h"
#include "support/key_actions.h"

namespace {

using console::Key;
namespace key = console::key;
using test::Action;
using test::InsertMode;

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// ----------------------------------------------------------------------------
// What a key does, in the words the documents use

enum class Does {
  Character,  // enters its character code
  Accept,
  Break,
  KeyLabels,
  ToggleInsert,
  InsertOff,  // nothing but insert mode off (Ctrl-J)
  Tab,
  Erase,
  Move,
  Beep,
  Nothing,  // nothing, silently
  Unknown,  // the entry's words say none of the above
};

const char* nameOf(Does d) {
  static const char* const kNames[] = {"enters its character",
                                       "accepts the line",
                                       "the break",
                                       "key labels",
                                       "insert mode on or off",
                                       "insert mode off",
                                       "tab",
                                       "erases",
                                       "moves",
                                       "beeps",
                                       "nothing",
                                       "(cannot tell)"};
  return kNames[static_cast<int>(d)];
}

// What the program does with k: the editor's table, or a character code.
Does programDoes(Key k) {
  if (k <= 255 && console::isCharacterKey(k)) return Does::Character;
  const test::KeyAction* a = test::actionOf(k);
  if (a == nullptr) return Does::Unknown;
  switch (a->action) {
    case Action::Accept:
      return Does::Accept;
    case Action::Break:
      return Does::Break;
    case Action::KeyLabels:
      return Does::KeyLabels;
    case Action::Move:
      return Does::Move;
    case Action::Erase:
      return Does::Erase;
    case Action::Tab:
      return Does::Tab;
    case Action::Beep:
      return Does::Beep;
    case Action::Nothing:
      if (a->insert == InsertMode::Toggled) return Does::ToggleInsert;
      return a->insert == InsertMode::Off ? Does::InsertOff : Does::Nothing;
  }
  return Does::Unknown;
}

// What an entry's description says its keys do. The first rule that matches
// decides: "Delete the character before the cursor and move left" erases.
Does describedAs(const std::string& description) {
  static const std::vector<std::pair<std::regex, Does>> kRules = [] {
    auto rule = [](const char* pattern, Does d) {
      return std::pair{std::regex(pattern, std::regex::icase), d};
    };
    return std::vector{
        rule("^accept the line", Does::Accept),
        rule("^the break", Does::Break),
        rule("key.label", Does::KeyLabels),
        rule("insert mode on or off", Does::ToggleInsert),
        rule("spaces up to", Does::Tab),
        rule("^delete", Does::Erase),
        rule("^(move|one character|start, end|previous, next)", Does::Move),
        rule("^(nothing but )?insert mode off", Does::InsertOff),
        rule("^(do )?nothing", Does::Nothing),
        rule("beep", Does::Beep),
        rule("^enter the character", Does::Character),
    };
  }();
  for (const auto& [pattern, does] : kRules) {
    if (std::regex_search(description, pattern)) return does;
  }
  return Does::Unknown;
}

// ----------------------------------------------------------------------------
// Key names in running text

// Every name the documents give a key, longest first where one holds another.
const std::vector<std::pair<std::string, Key>>& keyNames() {
  static const std::vector<std::pair<std::string, Key>> names = [] {
    std::vector<std::pair<std::string, Key>> n = {
        {"Enter", key::kEnter},
        {"Backspace", key::kBackspace},
        {"Del", key::kDel},
        {"Tab", key::kTab},
        {"Ins", key::kIns},
        {"Left", key::kLeft},
        {"Right", key::kRight},
        {"Home", key::kHome},
        {"End", key::kEnd},
        {"Esc", key::kEsc},
        {"Up", key::kUp},
        {"Down", key::kDown},
        {"PgUp", key::kPgUp},
        {"PgDn", key::kPgDn},
        {"Ctrl-Left", key::kCtrlLeft},
        {"Ctrl-Right", key::kCtrlRight},
        {"Ctrl-Home", key::kCtrlHome},
        {"Ctrl-End", key::kCtrlEnd},
        {"Ctrl-PgUp", key::kCtrlPgUp},
        {"Ctrl-PgDn", key::kCtrlPgDn},
        {"Shift-Tab", key::kShiftTab},
        {"Ctrl-2", key::kCtrl2},
        {"Ctrl-@", key::kCtrl2},
        {"Ctrl-PrtSc", key::kCtrlPrtSc},
        {"Ctrl-Break", key::kBreak},
        {"Ctrl-]", key::kCtrlBracket},
        {"Ctrl-\\", key::kCtrlBackslash},
        {"Ctrl-^", key::kCtrlCaret},
        {"Ctrl-_", key::kCtrlUnderscore},
        // Keys the documents name by what is pressed with what.
        {"Alt with a letter or a digit", key::kAltKey},
        {"Alt with a letter or digit", key::kAltKey},
        {"a function key with Shift, Ctrl or Alt", key::kModifiedF},
        {"modified function keys", key::kModifiedF},
        {"character that code page 437 lacks", key::kBadChar},
        {"character code page 437 lacks", key::kBadChar},
    };
    for (char c = 'A'; c <= 'Z'; ++c) n.emplace_back(std::string("Ctrl-") + c, c - 'A' + 1);
    for (int f = 1; f <= 12; ++f) {
      std::string name = "F";
      name += std::to_string(f);
      n.emplace_back(name, key::kF1 + f - 1);
    }
    std::stable_sort(n.begin(), n.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return n;
  }();
  return names;
}

struct Named {
  std::size_t at;  // where in the text
  std::size_t length;
  Key key;
};

// The keys named in text, in order. A name counts where it is not part of a
// longer word ("Tab" in "Shift-Tab", "F1" in "F12"); "Ctrl-V to Ctrl-Z" and
// "F1 to F12" name every key between.
std::vector<Named> namedKeys(std::string text) {
  std::vector<Named> found;
  auto blank = [&text](std::size_t at, std::size_t length) {
    text.replace(at, length, std::string(length, ' '));
  };
  static const std::regex kRange("Ctrl-([A-Z]) to Ctrl-([A-Z])|F([0-9]+) to F([0-9]+)");
  for (std::smatch m; std::regex_search(text, m, kRange);) {
    const auto at = static_cast<std::size_t>(m.position(0));
    if (m[1].matched) {
      for (char c = m.str(1)[0]; c <= m.str(2)[0]; ++c) found.push_back({at, 0, c - 'A' + 1});
    } else {
      for (int f = std::stoi(m.str(3)); f <= std::stoi(m.str(4)); ++f)
        found.push_back({at, 0, key::kF1 + f - 1});
    }
    blank(at, static_cast<std::size_t>(m.length(0)));
  }
  auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (const auto& [name, k] : keyNames()) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      const std::size_t end = at + name.size();
      const bool before = at > 0 && (wordChar(text[at - 1]) || text[at - 1] == '-');
      const bool after = end < text.size() && wordChar(name.back()) && wordChar(text[end]);
      if (before || after) continue;
      found.push_back({at, name.size(), k});
      blank(at, name.size());
    }
  }
  std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) { return a.at < b.at; });
  return found;
}

// ----------------------------------------------------------------------------
// The documents' tables

// One entry of a document's key table: its keys, and the groups of names
// given as one key and its alternative ("Ins (Ctrl-R)").
struct Entry {
  std::string where;  // for the messages: the document and the entry
  std::vector<Key> keys;
  std::vector<std::vector<Key>> sameKey;
  Does does;
  bool saysInsertModeOff;
};

std::string unescapeMarkdown(std::string cell) {
  std::string out;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '\\' && i + 1 < cell.size()) ++i;
    out += cell[i];
  }
  return out;
}

// The README's table under "Every answer is typed through the line editor":
// | keys | what they do |, a key's alternative in parentheses after it.
std::vector<Entry> readmeTable(const std::string& text) {
  std::vector<Entry> entries;
  std::istringstream lines(text.substr(text.find("| Key | Does |")));
  std::string line;
  std::getline(lines, line);  // the heading
  std::getline(lines, line);  // |---|---|
  static const std::regex kRow(R"(^\| (.*) \| (.*) \|$)");
  while (std::getline(lines, line) && line.rfind("|", 0) == 0) {
    std::smatch m;
    if (!std::regex_match(line, m, kRow)) {
      ADD_FAILURE() << "README.md: a row of the key table that is not | keys | does |: " << line;
      continue;
    }
    const std::string keysCell = unescapeMarkdown(m.str(1));
    const std::string description = m.str(2);
    Entry e{"README.md, row \"" + line + "\"",
            {},
            {},
            describedAs(description),
            description.find("insert mode off") != std::string::npos};
    const std::vector<Named> named = namedKeys(keysCell);
    for (std::size_t i = 0; i < named.size(); ++i) {
      e.keys.push_back(named[i].key);
      // "Name (Other)": the same key by its two names.
      const std::size_t end = named[i].at + named[i].length;
      if (named[i].length > 0 && i + 1 < named.size() && keysCell.compare(end, 2, " (") == 0 &&
          named[i + 1].at == end + 2 &&
          keysCell.compare(named[i + 1].at + named[i + 1].length, 1, ")") == 0) {
        e.sameKey.push_back({named[i].key, named[i + 1].key});
      }
    }
    entries.push_back(e);
  }
  return entries;
}

// The manual page's KEYS section as text: each request line (".TP", ".B x")
// kept as a line of its own, with roff's escapes for - and \ undone and the
// font requests' quotes and separators dropped (".BR Ins \", \" Ctrl\-R"
// reads "Ins, Ctrl-R").
std::vector<std::string> manualKeysSection(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text.substr(text.find("\n.SH KEYS\n") + 1));
  std::string line;
  std::getline(in, line);  // .SH KEYS
  while (std::getline(in, line) && line.rfind(".SH", 0) != 0) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
        plain += '-';
        ++i;
      } else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'e') {
        plain += '\\';
        ++i;
      } else {
        plain += line[i];
      }
    }
    if (plain.rfind(".BR ", 0) == 0 || plain.rfind(".B ", 0) == 0 || plain.rfind(".I ", 0) == 0) {
      plain = plain.substr(plain.find(' ') + 1);
      plain.erase(std::remove(plain.begin(), plain.end(), '"'), plain.end());
    }
    lines.push_back(plain);
  }
  return lines;
}

// The manual page's key table: each tagged paragraph of "Editing keys" (the
// tag names the keys, all one key), and the first paragraph of "Keys that
// enter characters" and of "Keys that beep" and the first sentence of "Keys
// that are ignored", each naming its keys in running text.
std::vector<Entry> manualTable(const std::string& text) {
  const std::vector<std::string> lines = manualKeysSection(text);
  std::vector<Entry> entries;
  std::string subsection;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SS ", 0) == 0) {
      subsection = lines[i].substr(4);
      if (subsection == "Editing keys") continue;
      std::string paragraph;
      for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind(".", 0) != 0; ++j)
        paragraph += lines[j] + " ";
      const Does does = subsection == "Keys that enter characters" ? Does::Character
                        : subsection == "Keys that beep"           ? Does::Beep
                        : subsection == "Keys that are ignored"    ? Does::Nothing
                                                                   : Does::Unknown;
      if (does == Does::Nothing) paragraph = paragraph.substr(0, paragraph.find(". "));
      Entry e{"varnoka-help.1, \"" + subsection + "\"", {}, {}, does, false};
      for (const Named& n : namedKeys(paragraph)) e.keys.push_back(n.key);
      entries.push_back(e);
    } else if (lines[i] == ".TP" && i + 1 < lines.size()) {
      const std::string& tag = lines[i + 1];
      std::string description;
      for (std::size_t j = i + 2;
           j < lines.size() && lines[j] != ".TP" && lines[j].rfind(".SS", 0) != 0; ++j) {
        description += lines[j] + " ";
      }
      Entry e{"varnoka-help.1, the entry \"" + tag + "\"",
              {},
              {},
              describedAs(description),
              description.find("nsert mode off") != std::string::npos};
      for (const Named& n : namedKeys(tag)) e.keys.push_back(n.key);
      e.sameKey.push_back(e.keys);
      entries.push_back(e);
    }
  }
  return entries;
}

// ----------------------------------------------------------------------------
// The checks

std::string keyName(Key k) {
  for (const auto& [name, named] : keyNames()) {
    if (named == k) return name;
  }
  return "key " + std::to_string(k);
}

// Every key the editor's table gives a meaning, and every control code that
// enters its character.
std::set<Key> keysTheProgramKnows() {
  std::set<Key> keys;
  for (const test::KeyAction& a : test::keyActions()) {
    keys.insert(a.key);
    if (a.alias != 0) keys.insert(a.alias);
  }
  for (Key k = 1; k < 32; ++k) {
    if (console::isCharacterKey(k)) keys.insert(k);
  }
  return keys;
}

void expectTheProgramsTable(const std::string& document, const std::vector<Entry>& entries) {
  ASSERT_FALSE(entries.empty()) << document << ": no key table found";
  std::map<Key, std::string> namedIn;
  for (const Entry& e : entries) {
    EXPECT_NE(e.does, Does::Unknown) << e.where << ": cannot tell what it says the keys do";
    EXPECT_FALSE(e.keys.empty()) << e.where << ": names no key";
    for (Key k : e.keys) {
      EXPECT_EQ(nameOf(e.does), std::string(nameOf(programDoes(k))))
          << e.where << ": " << keyName(k) << " does what the program's key table says";
      if (e.saysInsertModeOff) {
        const test::KeyAction* a = test::actionOf(k);
        EXPECT_TRUE(a != nullptr && a->insert == InsertMode::Off)
            << e.where << ": " << keyName(k) << " does not switch insert mode off";
      }
      namedIn.emplace(k, e.where);
    }
    for (const std::vector<Key>& same : e.sameKey) {
      for (Key k : same) {
        EXPECT_EQ(test::actionOf(k), test::actionOf(same.front()))
            << e.where << ": " << keyName(same.front()) << " and " << keyName(k)
            << " are not one entry of the program's key table";
      }
    }
  }
  for (Key k : keysTheProgramKnows()) {
    EXPECT_TRUE(namedIn.contains(k)) << document << " does not say what " << keyName(k) << " does";
  }
}

// The manual page says of every editing key whether it switches insert mode
// off; the README says it where a key does nothing else.
TEST(DocsTest, ReadmeKeyTableIsTheProgramsKeyTable) {
  const std::string readme = readFile(VARNOKA_SOURCE_DIR "/README.md");
  ASSERT_NE(readme.find("| Key | Does |"), std::string::npos) << "README.md: no key table";
  expectTheProgramsTable("README.md", readmeTable(readme));
}

TEST(DocsTest, ManualPageKeyTableIsTheProgramsKeyTable) {
  const std::string manual = readFile(VARNOKA_SOURCE_DIR "/varnoka-help.1");
  ASSERT_NE(manual.find("\n.SH KEYS\n"), std::string::npos) << "varnoka-help.1: no KEYS section";
  const std::vector<Entry> entries = manualTable(manual);
  expectTheProgramsTable("varnoka-help.1", entries);
  for (const Entry& e : entries) {
    if (e.sameKey.empty()) continue;  // the lists in running text
    for (Key k : e.keys) {
      const test::KeyAction* a = test::actionOf(k);
      if (a == nullptr || a->insert == InsertMode::Any) continue;
      EXPECT_EQ(e.saysInsertModeOff, a->insert == InsertMode::Off)
          << e.where << ": whether " << keyName(k) << " switches insert mode off";
    }
  }
}

// What the checks report of a table, each failure's message.
std::vector<std::string> failuresOf(const std::vector<Entry>& entries) {
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    expectTheProgramsTable("the table", entries);
  }
  std::vector<std::string> messages;
  for (int i = 0; i < results.size(); ++i)
    messages.emplace_back(results.GetTestPartResult(i).message());
  return messages;
}

bool anyHas(const std::vector<std::string>& messages, const std::string& text) {
  return std::any_of(messages.begin(), messages.end(),
                     [&text](const std::string& m) { return m.find(text) != std::string::npos; });
}

// A table with the faults a document could have: each is reported.
TEST(DocsTest, KeyTableChecksReportEveryDisagreement) {
  const std::vector<Entry> table = readmeTable(
      "| Key | Does |\n|---|---|\n"
      "| Ins (Ctrl-R) | insert mode on or off |\n"
      "| Home (Ctrl-N), Shift-Tab | start, end of the line |\n"
      "| F1 to F3, Ctrl-J | nothing |\n"
      "| Ctrl-T | shows the labels |\n"
      "| Ctrl-V to Ctrl-X | enter the character |\n");
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[0].keys, (std::vector<Key>{key::kIns, key::kCtrlR}));
  ASSERT_EQ(table[1].sameKey.size(), 1u);
  EXPECT_EQ(table[1].sameKey[0], (std::vector<Key>{key::kHome, key::kCtrlN}));
  EXPECT_EQ(table[2].keys, (std::vector<Key>{key::kF1, key::kF1 + 1, key::kF1 + 2, key::kCtrlJ}));
  EXPECT_EQ(table[4].keys, (std::vector<Key>{22, 23, 24}));

  const std::vector<std::string> failures = failuresOf(table);
  for (const char* expected :
       {"Home and Ctrl-N are not one entry", "Shift-Tab does what", "Ctrl-J does what",
        "\"| Ctrl-T | shows the labels |\": cannot tell", "does not say what Del does",
        "does not say what Ctrl-Y does", "does not say what F12 does"}) {
    EXPECT_TRUE(anyHas(failures, expected)) << "not reported: " << expected;
  }
  // What the table gets right is not reported.
  for (const char* right :
       {"Ins and Ctrl-R", "what Ctrl-R does", "what F2 does", "what Ctrl-W does"}) {
    EXPECT_FALSE(anyHas(failures, right)) << "reported: " << right;
  }
}

// ----------------------------------------------------------------------------
// The licence

// The words of a licence with its layout gone: Debian's copyright format
// indents each line by one space and writes a blank line as " .".
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  std::string out;
  while (in >> word) {
    if (word == ".") continue;
    out += word + " ";
  }
  return out;
}

TEST(DocsTest, LicenceIsTheSameEverywhere) {
  const std::string licence = readFile(VARNOKA_SOURCE_DIR "/LICENSE");
  ASSERT_EQ(licence.rfind("MIT License\n\nCopyright (c) 2026 The varnoka-help authors\n\n", 0), 0u)
      << "LICENSE does not begin with the MIT licence's title and the copyright line";
  const std::string terms = licence.substr(licence.find("Permission is hereby granted"));

  const std::string copyright = readFile(VARNOKA_SOURCE_DIR "/packaging/copyright");
  EXPECT_NE(
      copyright.find("\nFiles: *\nCopyright: 2026 The varnoka-help authors\nLicense: Expat\n"),
      std::string::npos)
      << "packaging/copyright does not put every file under the Expat (MIT) licence";
  const std::size_t paragraph = copyright.find("\n\nLicense: Expat\n");
  ASSERT_NE(paragraph, std::string::npos) << "packaging/copyright has no License: Expat paragraph";
  const std::string debianTerms =
      copyright.substr(paragraph + std::string("\n\nLicense: Expat\n").size());
  EXPECT_EQ(words(debianTerms), words(terms)) << "packaging/copyright's terms are not LICENSE's";

  EXPECT_NE(readFile(VARNOKA_SOURCE_DIR "/README.md").find("MIT licence"), std::string::npos)
      << "README.md does not name the licence";
  EXPECT_NE(readFile(VARNOKA_SOURCE_DIR "/packaging/windows-readme.txt").find("MIT licence"),
            std::string::npos)
      << "the Windows read-me does not name the licence";
}

}  // namespace
