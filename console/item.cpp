// SPDX-License-Identifier: MIT
#include "console/item.h"

namespace console {

ParsedItem parseItem(std::string_view line) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return {};
  ParsedItem result;
  std::size_t rest;
  if (line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return {std::string(line.substr(i + 1)), true};
    result.item = line.substr(i + 1, close - i - 1);
    rest = close + 1;
  } else {
    std::size_t comma = line.find(',', i);
    std::string_view item = line.substr(i, comma == std::string_view::npos ? line.npos : comma - i);
    item.remove_suffix(item.size() - (item.find_last_not_of(' ') + 1));
    result.item = item;
    if (comma != std::string_view::npos) {
      result.alone = false;
      return result;
    }
    rest = line.size();
  }
  result.alone = line.find_first_not_of(' ', rest) == std::string_view::npos;
  return result;
}

}  // namespace console
