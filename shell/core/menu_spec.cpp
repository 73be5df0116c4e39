/*
 * Parses accelerator text such as "Ctrl+Shift+S" into modifier flags and a canonical key name, and
 * scales RGBA icons down for menus. parse_accelerator splits the text at each '+': every part
 * before the last must name a modifier, whose flag modifier hands back so that a repeat is caught,
 * and the last part must be a key that canonical_key knows. fit_icon shrinks an image to fit a
 * square of a given side, averaging each block of source pixels weighted by alpha.
 */
#include "core/menu_spec.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shell::detail {
namespace {

// Lower-cases byte by byte with std::tolower; bytes outside ASCII stay as they are in the default
// locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Trims spaces only; tabs and other white space stay.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// types_text marks keys that enter a character in a text field, which parse_accelerator refuses
// without Ctrl, Alt or Super.
struct NamedKey {
  std::string_view name;       // canonical
  std::string_view aliases[2]; // lower case; empty when none
  bool types_text;
};

constexpr std::array<NamedKey, 19> named_keys = {{
    {"Enter", {"return", ""}, false},
    {"Escape", {"esc", ""}, false},
    {"Space", {" ", ""}, true},
    {"Tab", {"", ""}, false},
    {"Backspace", {"", ""}, false},
    {"Delete", {"del", ""}, false},
    {"Insert", {"ins", ""}, false},
    {"Home", {"", ""}, false},
    {"End", {"", ""}, false},
    {"PageUp", {"pgup", ""}, false},
    {"PageDown", {"pgdn", ""}, false},
    {"Up", {"arrowup", ""}, false},
    {"Down", {"arrowdown", ""}, false},
    {"Left", {"arrowleft", ""}, false},
    {"Right", {"arrowright", ""}, false},
    {"Plus", {"", ""}, true},
    {"Minus", {"-", ""}, true},
    {"Comma", {",", ""}, true},
    {"Period", {".", ""}, true},
}};

// The canonical key and whether it types text; none for an unknown key.
std::optional<std::pair<std::string, bool>> canonical_key(std::string_view part) {
  // A single letter or digit becomes its upper-case form and types text: "s" gives "S".
  if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
    return std::pair{std::string(1, static_cast<char>(std::toupper(
                                        static_cast<unsigned char>(part[0])))),
                     true};
  }
  const std::string low = lower(part);
  // F keys "f1" to "f24": a leading zero ("f05", "f0") fails the pattern, and "f25" matches it but
  // fails the range, then matches no named key either, giving none.
  if (low.size() >= 2 && low.size() <= 3 && low[0] == 'f' &&
      std::all_of(low.begin() + 1, low.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      low[1] != '0') {
    const int n = std::stoi(low.substr(1));
    if (n >= 1 && n <= 24) return std::pair{"F" + std::to_string(n), false};
  }
  for (const NamedKey& k : named_keys) {
    if (low == lower(k.name) || (!k.aliases[0].empty() && low == k.aliases[0]) ||
        (!k.aliases[1].empty() && low == k.aliases[1])) {
      return std::pair{std::string(k.name), k.types_text};
    }
  }
  return std::nullopt;
}

// Hands back a pointer to the flag in `a`, so the caller can see a modifier named twice. The
// CmdOrCtrl spellings set ctrl; "cmd", "command" and "meta" set super.
bool* modifier(Accelerator& a, std::string_view part) {
  const std::string low = lower(part);
  for (std::string_view name : {"ctrl", "control", "cmdorctrl", "cmdorcontrol", "commandorctrl",
                                "commandorcontrol"}) {
    if (low == name) return &a.ctrl;
  }
  if (low == "shift") return &a.shift;
  if (low == "alt" || low == "option") return &a.alt;
  for (std::string_view name : {"super", "cmd", "command", "meta"}) {
    if (low == name) return &a.super;
  }
  return nullptr;
}

}  // namespace

// Always Ctrl, Alt, Shift, Super in that order, whatever the input's order: "shift+ctrl+a" gives
// "Ctrl+Shift+A".
std::string Accelerator::text() const {
  std::string out;
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  if (super) out += "Super+";
  return out + key;
}

base::Result<Accelerator> parse_accelerator(std::string_view text) {
  const std::string quoted = "`" + std::string(text) + "`";
  if (trim(text).empty()) return base::Error{"an accelerator needs a key"};
  Accelerator a;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    // For the last part, plus is npos and substr takes the rest of the text.
    const std::string_view part = trim(text.substr(start, plus - start));
    const bool last = plus == std::string_view::npos;
    // "Ctrl++" has an empty last part, so the plus key must be written as "Plus".
    if (part.empty()) return base::Error{"accelerator " + quoted + " has an empty part"};
    if (!last) {
      bool* flag = modifier(a, part);
      if (flag == nullptr) {
        return base::Error{"accelerator " + quoted + ": `" + std::string(part) +
                           "` is not a modifier (Ctrl, Shift, Alt, Super)"};
      }
      // Aliases share a flag, so "Ctrl+Control+A" is refused too.
      if (*flag) {
        return base::Error{"accelerator " + quoted + " names a modifier twice"};
      }
      *flag = true;
      start = plus + 1;
      continue;
    }
    const auto key = canonical_key(part);
    if (!key) {
      return base::Error{"accelerator " + quoted + ": `" + std::string(part) +
                         "` is not a key this shell knows"};
    }
    // Shift alone does not do: "Shift+A" is refused and "Ctrl+A" accepted; "Shift+F5" is accepted,
    // as F keys type no text.
    if (key->second && !a.ctrl && !a.alt && !a.super) {
      return base::Error{"accelerator " + quoted +
                         " would take a typed key from the page: add Ctrl, Alt or Super"};
    }
    a.key = key->first;
    return a;
  }
}

MenuIcon fit_icon(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h,
                  std::uint32_t max_side) {
  MenuIcon icon;
  if (w == 0 || h == 0 || max_side == 0) return icon;
  // Example: 64 x 32 with max_side 16 gives scale 0.25, so a 16 x 8 icon in which each pixel
  // averages a 4 x 4 block; an image already within max_side is copied as is.
  const double scale = std::min(1.0, static_cast<double>(max_side) / std::max(w, h));
  if (scale >= 1.0) {
    icon.width = w;
    icon.height = h;
    icon.rgba.assign(rgba, rgba + std::size_t{w} * h * 4);
    return icon;
  }
  // Rounded and at least 1: a 1000 x 1 strip with max_side 16 gives 16 x 1, not 16 x 0.
  icon.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(w * scale + 0.5));
  icon.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(h * scale + 0.5));
  icon.rgba.resize(std::size_t{icon.width} * icon.height * 4);
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    // The source ranges for consecutive output pixels meet end to end, so every source row and
    // column falls in exactly one block, and each block holds at least one.
    const std::uint64_t y0 = std::uint64_t{y} * h / icon.height;
    const std::uint64_t y1 = std::max(y0 + 1, std::uint64_t{y + 1} * h / icon.height);
    for (std::uint32_t x = 0; x < icon.width; ++x) {
      const std::uint64_t x0 = std::uint64_t{x} * w / icon.width;
      const std::uint64_t x1 = std::max(x0 + 1, std::uint64_t{x + 1} * w / icon.width);
      // Colours weighted by alpha, so that clear pixels lend no colour to their neighbours.
      double sum[4] = {0, 0, 0, 0};
      for (std::uint64_t sy = y0; sy < y1; ++sy) {
        for (std::uint64_t sx = x0; sx < x1; ++sx) {
          const std::uint8_t* p = &rgba[(sy * w + sx) * 4];
          const double a = p[3];
          sum[0] += p[0] * a;
          sum[1] += p[1] * a;
          sum[2] += p[2] * a;
          sum[3] += a;
        }
      }
      // Alpha is averaged over every pixel in the block, colour only over the alpha weight; a
      // fully clear block comes out black with alpha 0.
      const double count = static_cast<double>((y1 - y0) * (x1 - x0));
      std::uint8_t* out = &icon.rgba[(std::size_t{y} * icon.width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        out[c] = sum[3] > 0 ? static_cast<std::uint8_t>(sum[c] / sum[3] + 0.5) : 0;
      }
      out[3] = static_cast<std::uint8_t>(sum[3] / count + 0.5);
    }
  }
  return icon;
}

}  // namespace shell::detail
