// SPDX-License-Identifier: MIT
// What the terminal layer sees of the console: its port and its screen
// model, by name in the layer's own namespace. Nothing else of the console
// is reached from here (cmake/layers.cmake checks the includes).
#pragma once

#include "console/exit_status.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "console/text_screen.h"

namespace terminal {

using console::Attribute;
using console::backgroundOf;
using console::blinkOf;
using console::Cell;
using console::CursorShape;
using console::ExitStatus;
using console::foregroundOf;
using console::isFunctionKey;
using console::isLetterOrDigit;
using console::Key;
using console::kInternalError;
using console::kIoError;
using console::kOsError;
using console::makeAttribute;
using console::TextScreen;
namespace key = console::key;

}  // namespace terminal
