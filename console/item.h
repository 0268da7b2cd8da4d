// SPDX-License-Identifier: MIT
// The item of an answer line: what inputString gives back from it.
#pragma once

#include <string>
#include <string_view>

namespace console {

// The item of an answer line and whether nothing but spaces follows it.
// More than one item means "Redo from start".
struct ParsedItem {
  std::string item;
  bool alone = true;
};
ParsedItem parseItem(std::string_view line);

}  // namespace console
