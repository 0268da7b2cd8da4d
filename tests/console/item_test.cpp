// SPDX-License-Identifier: MIT
#include "console/item.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseItem, Table) {
  struct Case {
    std::string line;
    std::string item;
    bool alone;
  };
  const Case cases[] = {
      {"", "", true},
      {"   ", "", true},
      {"  h  ", "h", true},
      {"\"a,b\"", "a,b", true},
      {"  \"a b\"   ", "a b", true},
      {"\"open quote, never closed", "open quote, never closed", true},
      {"\"\"", "", true},
      {"a,b", "a", false},
      {"q,", "q", false},
      {",", "", false},
      {"\"a\"x", "a", false},
      {"\"a\" x", "a", false},
      {"a\"b\"", "a\"b\"", true},  // quotes inside an unquoted item stay
      {"two words", "two words", true},
  };
  for (const Case& c : cases) {
    console::ParsedItem parsed = console::parseItem(c.line);
    EXPECT_EQ(parsed.item, c.item) << "line [" << c.line << "]";
    EXPECT_EQ(parsed.alone, c.alone) << "line [" << c.line << "]";
  }
}

}  // namespace
