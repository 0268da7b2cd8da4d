// SPDX-License-Identifier: MIT
#include "support/vt_screen.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "terminal/output/pc_palette.h"

namespace test {

// ECMA-48's colours 0 to 7 are black, red, green, yellow, blue, magenta,
// cyan and white; the PC numbers them black, blue, green, cyan, red,
// magenta, brown and light grey.
std::optional<int> VtScreen::pcColor(int color) {
  constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (color >= 0 && color < 16) return kPcOfAnsi[color & 7] + (color & 8);
  if (color >= kDirect) {
    const int rgb = color - kDirect;
    const terminal::Rgb want{static_cast<std::uint8_t>(rgb >> 16),
                             static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
    for (int pc = 0; pc < 16; ++pc) {
      if (terminal::kPcPalette[pc] == want) return pc;
    }
  }
  return std::nullopt;
}

VtScreen::VtScreen(int rows, int columns, bool eraseInBackground)
    : rows_(rows),
      columns_(columns),
      eraseInBackground_(eraseInBackground),
      cells_(rows * columns),
      bottom_(rows) {}

void VtScreen::resize(int rows, int columns) {
  std::vector<Cell> cells(static_cast<std::size_t>(rows * columns));
  for (int r = 1; r <= std::min(rows, rows_); ++r) {
    for (int c = 1; c <= std::min(columns, columns_); ++c) {
      cells[static_cast<std::size_t>((r - 1) * columns + c - 1)] = cell(r, c);
    }
  }
  cells_ = std::move(cells);
  rows_ = rows;
  columns_ = columns;
  row_ = std::min(row_, rows);
  column_ = std::min(column_, columns);
  pendingWrap_ = false;
  top_ = 1;
  bottom_ = rows;
}

void VtScreen::eraseCells(int row, int from, int to) {
  for (int c = from; c <= to; ++c) {
    Cell& cell = cells_[(row - 1) * columns_ + c - 1];
    cell = eraseInBackground_ ? Cell{U' ', pen_.foreground, pen_.background, false}
                              : Cell{U' ', -1, -1, false};
  }
}

void VtScreen::index() {
  if (row_ == bottom_) {
    std::copy(cells_.begin() + top_ * columns_, cells_.begin() + bottom_ * columns_,
              cells_.begin() + (top_ - 1) * columns_);
    // The new row in the default colours, whatever the current ones.
    std::fill_n(cells_.begin() + (bottom_ - 1) * columns_, columns_, Cell{U' ', -1, -1, false});
  } else if (row_ < rows_) {
    ++row_;
  }
}

void VtScreen::reverseIndex() {
  if (row_ == top_) {
    std::copy_backward(cells_.begin() + (top_ - 1) * columns_,
                       cells_.begin() + (bottom_ - 1) * columns_,
                       cells_.begin() + bottom_ * columns_);
    std::fill_n(cells_.begin() + (top_ - 1) * columns_, columns_, Cell{U' ', -1, -1, false});
  } else if (row_ > 1) {
    --row_;
  }
}

void VtScreen::put(char32_t c) {
  if (insertMode_ || originMode_ || !autowrap_ || lineDrawing_) {
    errors_.push_back("text written in insert, origin, no-autowrap or line-drawing mode");
  }
  if (pendingWrap_) {
    column_ = 1;
    index();
    pendingWrap_ = false;
  }
  Cell& cell = cells_[(row_ - 1) * columns_ + column_ - 1];
  cell = pen_;
  cell.glyph = c;
  if (column_ == columns_) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

void VtScreen::sgr(std::string_view params) {
  if (params.empty()) params = "0";
  std::vector<int> numbers;
  for (std::size_t start = 0; start <= params.size();) {
    std::size_t end = params.find(';', start);
    if (end == std::string_view::npos) end = params.size();
    std::string_view digits = params.substr(start, end - start);
    if (digits.empty() || digits.find_first_not_of("0123456789") != digits.npos) {
      errors_.push_back("SGR parameter \"" + std::string(digits) + "\"");
      return;
    }
    numbers.push_back(std::atoi(std::string(digits).c_str()));
    start = end + 1;
  }
  // mlterm ignores an SGR of more than ten parameters.
  if (numbers.size() > 10)
    errors_.push_back("SGR of " + std::to_string(numbers.size()) + " parameters");
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (n == 38 || n == 48) {
      // 38;5;n and 38;2;r;g;b, the same with 48 for the background.
      int& color = n == 38 ? pen_.foreground : pen_.background;
      const std::size_t left = numbers.size() - i - 1;
      if (left >= 2 && numbers[i + 1] == 5 && numbers[i + 2] <= 255) {
        color = numbers[i + 2];
        i += 2;
      } else if (left >= 4 && numbers[i + 1] == 2 && numbers[i + 2] <= 255 &&
                 numbers[i + 3] <= 255 && numbers[i + 4] <= 255) {
        color = kDirect + (numbers[i + 2] << 16) + (numbers[i + 3] << 8) + numbers[i + 4];
        i += 4;
      } else {
        errors_.push_back("SGR " + std::to_string(n) + " with a color it cannot take");
        return;
      }
    } else if (n == 0) {
      pen_ = Cell{U' ', -1, -1, false};
    } else if (n == 5) {
      pen_.blink = true;
    } else if (n == 25) {
      pen_.blink = false;
    } else if (n >= 30 && n <= 37) {
      pen_.foreground = n - 30;
    } else if (n >= 90 && n <= 97) {
      pen_.foreground = n - 90 + 8;
    } else if (n >= 40 && n <= 47) {
      pen_.background = n - 40;
    } else {
      errors_.push_back("SGR " + std::to_string(n));
    }
  }
}

void VtScreen::setPrivateMode(int mode, bool set) {
  switch (mode) {
    case 1:
      cursorKeysApplication_ = set;
      break;
    case 6:
      originMode_ = set;
      break;
    case 7:
      autowrap_ = set;
      break;
    case 25:
      cursorVisible_ = set;
      break;
    case 1036:
      metaSendsEscape_ = set;
      break;
    default:
      errors_.push_back("private mode " + std::to_string(mode));
  }
}

void VtScreen::csi(std::string_view params, char intermediate, char final) {
  bool privateMode = !params.empty() && params[0] == '?';
  std::string_view p = privateMode ? params.substr(1) : params;
  auto number = [&](int which, int fallback) {
    std::size_t start = 0;
    for (int i = 0; i < which; ++i) {
      start = p.find(';', start);
      if (start == std::string_view::npos) return fallback;
      ++start;
    }
    std::size_t end = p.find(';', start);
    std::string_view digits = p.substr(start, end == std::string_view::npos ? p.npos : end - start);
    return digits.empty() ? fallback : std::atoi(std::string(digits).c_str());
  };
  if (intermediate == ' ' && final == 'q') {
    cursorStyle_ = number(0, 0);
    return;
  }
  if (intermediate != 0) {
    errors_.push_back(std::string("CSI with intermediate ") + intermediate + final);
    return;
  }
  if (privateMode) {
    if (final == 'h' || final == 'l') {
      setPrivateMode(number(0, 0), final == 'h');
    } else if (final == 'c') {
      cursorStyle_ = number(0, 0);
    } else {
      errors_.push_back("CSI ? " + std::string(p) + final);
    }
    return;
  }
  pendingWrap_ = false;
  switch (final) {
    case 'h':
    case 'l':
      if (number(0, 0) == 4) {
        insertMode_ = final == 'h';
      } else {
        errors_.push_back("CSI " + std::string(p) + final);
      }
      break;
    case 'H':
      row_ = std::clamp(number(0, 1), 1, rows_);
      column_ = std::clamp(number(1, 1), 1, columns_);
      break;
    case 'C':
      column_ = std::min(columns_, column_ + std::max(1, number(0, 1)));
      break;
    case 'D':
      column_ = std::max(1, column_ - std::max(1, number(0, 1)));
      break;
    case 'J':
      if (number(0, 0) != 2) errors_.push_back("ED " + std::string(p));
      for (int r = 1; r <= rows_; ++r) eraseCells(r, 1, columns_);
      break;
    case 'K':
      eraseCells(row_, column_, columns_);
      break;
    case 'X':
      eraseCells(row_, column_, std::min(columns_, column_ + std::max(1, number(0, 1)) - 1));
      break;
    case 'm':
      sgr(p);
      break;
    case 'r':
      top_ = number(0, 1);
      bottom_ = number(1, rows_);
      row_ = column_ = 1;
      break;
    default:
      errors_.push_back("CSI " + std::string(p) + final);
  }
}

void VtScreen::write(std::string_view bytes) {
  std::string data = pending_ + std::string(bytes);
  pending_.clear();
  std::size_t i = 0;
  while (i < data.size()) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    if (b == 0x1b) {
      if (i + 1 >= data.size()) {
        pending_ = data.substr(i);
        return;
      }
      char next = data[i + 1];
      if (next == 'D' || next == 'M') {
        pendingWrap_ = false;
        next == 'D' ? index() : reverseIndex();
        i += 2;
        continue;
      }
      if (next == '(') {
        if (i + 2 >= data.size()) {
          pending_ = data.substr(i);
          return;
        }
        g0LineDrawing_ = data[i + 2] == '0';
        lineDrawing_ = shiftedOut_ || g0LineDrawing_;
        i += 3;
        continue;
      }
      if (next == '=' || next == '>') {
        keypadApplication_ = next == '=';
        i += 2;
        continue;
      }
      if (next == 'P') {
        // A device control string, up to ST (ESC \).
        std::size_t end = data.find("\x1b\\", i + 2);
        if (end == std::string::npos) {
          pending_ = data.substr(i);
          return;
        }
        std::string body = data.substr(i + 2, end - i - 2);
        if (body == "$q q") {
          ++cursorStyleRequests_;
        } else {
          errors_.push_back("DCS " + body);
        }
        i = end + 2;
        continue;
      }
      if (next != '[') {
        errors_.push_back(std::string("ESC ") + next);
        i += 2;
        continue;
      }
      std::size_t j = i + 2;
      std::string params;
      char intermediate = 0;
      while (j < data.size() && static_cast<unsigned char>(data[j]) >= 0x30 &&
             static_cast<unsigned char>(data[j]) <= 0x3f) {
        params += data[j++];
      }
      while (j < data.size() && static_cast<unsigned char>(data[j]) >= 0x20 &&
             static_cast<unsigned char>(data[j]) <= 0x2f) {
        intermediate = data[j++];
      }
      if (j >= data.size()) {
        pending_ = data.substr(i);
        return;
      }
      csi(params, intermediate, data[j]);
      i = j + 1;
    } else if (b == '\r') {
      column_ = 1;
      pendingWrap_ = false;
      ++i;
    } else if (b == '\n') {
      pendingWrap_ = false;
      index();
      ++i;
    } else if (b == '\b') {
      column_ = std::max(1, column_ - 1);
      pendingWrap_ = false;
      ++i;
    } else if (b == 7) {
      ++bells_;
      ++i;
    } else if (b == 0x0e || b == 0x0f) {
      shiftedOut_ = b == 0x0e;
      lineDrawing_ = shiftedOut_ || g0LineDrawing_;
      ++i;
    } else if (b < 0x20 || b == 0x7f) {
      errors_.push_back("control " + std::to_string(b));
      ++i;
    } else if (b < 0x80) {
      put(b);
      ++i;
    } else {
      int length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
      if (i + length > data.size()) {
        pending_ = data.substr(i);
        return;
      }
      char32_t c = b & (0x3f >> (length - 1));
      for (int k = 1; k < length; ++k) c = (c << 6) | (data[i + k] & 0x3f);
      put(c);
      i += length;
    }
  }
}

}  // namespace test
