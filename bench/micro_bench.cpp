// SPDX-License-Identifier: MIT
// varnoka-bench: the in-process costs of the viewer, with Google Benchmark.
//
//   Paint/menu, Paint/topic:X   drawing the menu, and every page of a topic
//                               (the page runner, each prompt answered with
//                               Enter), into the screen model
//   Render/NAME                 turning a screen of the tour (the menu at
//                               start-up, every page, the menu drawn again)
//                               into ECMA-48, from the state the renderer was
//                               in when the program showed it; counters: the
//                               bytes, the screen's lower bound and their ratio
//   Render/copy-only            the two copies every Render iteration starts
//                               with, to subtract from the figures above
//   Prompt/key, Prompt/paste255 the line editor at the menu prompt taking one
//                               key, or a 255-character paste, in the model
//                               alone (model) or rendered as well (rendered);
//                               counters: updates and bytes per iteration
//   KeyDecoder/mixed-1MB        decoding 1 MB of mixed keyboard input (text,
//                               UTF-8, escape sequences, control codes) fed in
//                               4096-byte reads
//
// Run with --benchmark_min_time=0 for a single quick pass (CI does).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "content/topics.h"
#include "support/lower_bound.h"
#include "support/memory_terminal.h"
#include "support/tour.h"
#include "terminal/input/key_decoder.h"
#include "viewer/menu.h"

namespace {

using console::TextScreen;
using test::MemoryTerminal;

// --- Painting into the model ------------------------------------------------

void paintMenu(benchmark::State& state) {
  MemoryTerminal terminal;
  terminal.record = false;
  console::Console console(terminal);
  for (auto _ : state) {
    viewer::drawMenu(console);
    benchmark::DoNotOptimize(console.screen().cell(5, 15));
  }
}

void paintTopic(benchmark::State& state, const content::HelpTopic& topic) {
  MemoryTerminal terminal;
  terminal.record = false;
  terminal.addBatch(std::string(topic.pages.size(), '\r'));
  console::Console console(terminal);
  console.setColor(7, 9);
  for (auto _ : state) {
    terminal.rewind();
    viewer::showTopic(console, topic);
    benchmark::DoNotOptimize(console.screen().cell(1, 1));
  }
  if (terminal.batchesUsed() != 1)
    state.SkipWithError("the page prompts did not take their Enter keys");
  state.counters["pages"] = static_cast<double>(topic.pages.size());
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(topic.pages.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- Rendering ----------------------------------------------------------------

void renderShot(benchmark::State& state, const test::Shot& shot) {
  TextScreen screen = shot.screen;
  terminal::Ecma48Renderer renderer = shot.renderer;
  std::string out;
  out.reserve(8192);
  for (auto _ : state) {
    screen = shot.screen;
    renderer = shot.renderer;
    out.clear();
    renderer.render(screen, shot.changes, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != shot.bytes) state.SkipWithError("the render differs from the program's");
  state.counters["bytes"] = static_cast<double>(out.size());
  if (shot.name != "quit") {
    double bound = static_cast<double>(test::lowerBoundPaint(shot.screen).size());
    state.counters["lower_bound"] = bound;
    state.counters["x_bound"] = static_cast<double>(out.size()) / bound;
  }
}

void renderCopyOnly(benchmark::State& state, const test::Shot& shot) {
  TextScreen screen = shot.screen;
  terminal::Ecma48Renderer renderer = shot.renderer;
  for (auto _ : state) {
    screen = shot.screen;
    renderer = shot.renderer;
    benchmark::DoNotOptimize(&screen);
    benchmark::DoNotOptimize(&renderer);
    benchmark::ClobberMemory();
  }
}

// --- The line editor at the menu prompt ----------------------------------------

// The menu with its prompt, as the program shows it while it waits for the
// answer: the screen model, and the renderer that has shown it.
struct MenuPrompt {
  TextScreen screen;
  terminal::Ecma48Renderer renderer{terminal::Profile{.charset = terminal::Charset::Utf8}};
};

MenuPrompt menuPrompt() {
  MemoryTerminal terminal;
  terminal.render = true;
  console::Console console(terminal);
  viewer::drawMenu(console);
  console::TextScreen& screen = console.screen();
  for (unsigned char c : viewer::kMenuPrompt) screen.writeChar(c);
  screen.showCursor(console::CursorShape::Underline);
  terminal.present(screen, screen.takeChanges());
  screen.hideCursor();
  return MenuPrompt{screen, terminal.renderer()};
}

std::string pasteText() {
  const std::string words = "Series EE savings bonds earn interest monthly 0123456789 ";
  std::string text;
  while (text.size() < 255) text += words;
  text.resize(255);
  return text;
}

// Types `keys` as one batch at the waiting menu prompt, then Enter.
void atPrompt(benchmark::State& state, const std::string& keys, bool render) {
  static const MenuPrompt prompt = menuPrompt();
  MemoryTerminal terminal;
  terminal.record = false;
  terminal.render = render;
  terminal.addBatch(keys);
  terminal.addBatch("\r");
  console::Console console(terminal);
  std::size_t presents = 0;
  std::size_t bytes = 0;
  std::string item;
  for (auto _ : state) {
    console.screen() = prompt.screen;
    terminal.renderer() = prompt.renderer;
    terminal.rewind();
    std::size_t presentsBefore = terminal.presentCount();
    std::size_t bytesBefore = terminal.bytes();
    // The prompt is on the screen already: an empty one edits from there.
    item = console.inputString("").item;
    presents = terminal.presentCount() - presentsBefore;
    bytes = terminal.bytes() - bytesBefore;
  }
  if (item != console::parseItem(keys).item) {
    state.SkipWithError("the line does not hold what was typed");
  }
  if (render) {
    // The first update shows the prompt's cursor, which is already shown.
    state.counters["updates"] = static_cast<double>(presents - 1);
    state.counters["bytes"] = static_cast<double>(bytes);
  }
}

// --- Key decoding -------------------------------------------------------------------

std::string mixedInput(std::size_t size) {
  // clang-format off
  static const char* const kSequences[] = {
      "\x1b[A", "\x1b[B",  "\x1b[C",  "\x1b[D",   "\x1b[H",    "\x1b[F",    "\x1b[2~",
      "\x1b[3~", "\x1b[5~", "\x1b[6~", "\x1bOP",   "\x1bOQ",    "\x1b[15~",  "\x1b[24~",
      "\x1b[Z", "\x1bx",   "\x1b\x35" /* Alt-5 */, "\x1b[1;5C", "\x1b[1;5D", "\x1b[1;2P", "\x1b[1;5H"};
  // clang-format on
  static const char* const kUtf8[] = {"\xc3\xa9", "\xe2\x96\x91", "\xe2\x94\x82", "\xc3\x9f",
                                      "\xc2\xbd", "\xe2\x82\xac" /* not in code page 437 */};
  std::mt19937 random(437);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string out;
  out.reserve(size + 8);
  while (out.size() < size) {
    int kind = pick(100);
    if (kind < 60) {
      out += static_cast<char>(32 + pick(95));
    } else if (kind < 75) {
      out += kSequences[pick(std::size(kSequences))];
    } else if (kind < 88) {
      out += kUtf8[pick(std::size(kUtf8))];
    } else {
      int code = 1 + pick(31);
      out += static_cast<char>(code == 27 ? 127 : code);
    }
  }
  out.resize(size);
  return out;
}

void decodeMixed(benchmark::State& state) {
  static const std::string input = mixedInput(1 << 20);
  constexpr std::size_t kRead = 4096;
  std::size_t keys = 0;
  for (auto _ : state) {
    terminal::KeyDecoder decoder(terminal::Charset::Utf8);
    keys = 0;
    for (std::size_t at = 0; at < input.size(); at += kRead) {
      decoder.feed(std::string_view(input).substr(at, kRead));
      while (std::optional<console::Key> k = decoder.next()) {
        benchmark::DoNotOptimize(*k);
        ++keys;
      }
    }
    decoder.timeout();
    while (decoder.next()) ++keys;
  }
  if (keys == 0) state.SkipWithError("no keys decoded");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
  state.counters["keys"] = static_cast<double>(keys);
}

void registerAll() {
  benchmark::RegisterBenchmark("Paint/menu", paintMenu);
  for (const content::HelpTopic& topic : content::TopicTable) {
    benchmark::RegisterBenchmark((std::string("Paint/topic:") + topic.letter).c_str(),
                                 [&topic](benchmark::State& state) { paintTopic(state, topic); });
  }

  static const std::vector<test::Shot> shots = test::tourViewer();
  for (const test::Shot& shot : shots) {
    // The menu is drawn again after every topic; once is enough here.
    if (shot.name.starts_with("menu after") && shot.name != "menu after I") continue;
    benchmark::RegisterBenchmark(("Render/" + shot.name).c_str(),
                                 [&shot](benchmark::State& state) { renderShot(state, shot); });
  }
  benchmark::RegisterBenchmark(
      "Render/copy-only", [](benchmark::State& state) { renderCopyOnly(state, shots.front()); });

  static const std::string paste = pasteText();
  benchmark::RegisterBenchmark("Prompt/key/model",
                               [](benchmark::State& s) { atPrompt(s, "x", false); });
  benchmark::RegisterBenchmark("Prompt/key/rendered",
                               [](benchmark::State& s) { atPrompt(s, "x", true); });
  benchmark::RegisterBenchmark("Prompt/paste255/model",
                               [](benchmark::State& s) { atPrompt(s, paste, false); });
  benchmark::RegisterBenchmark("Prompt/paste255/rendered",
                               [](benchmark::State& s) { atPrompt(s, paste, true); });

  benchmark::RegisterBenchmark("KeyDecoder/mixed-1MB", decodeMixed)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
