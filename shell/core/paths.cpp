/*
 * Implements Node-style path operations on plain text for either posix or windows separator
 * conventions. Every operation starts with root_of, which measures the leading root ("/",
 * "\\server\share\", "C:\", "C:" or a single separator) and gives it back written in the style's
 * own separator. The text after the root is split on separators and handled part by part.
 * normalize is the shared finisher: join and resolve build a text and hand it to normalize, while
 * dirname, basename and extname work directly on the text after the root, with trailing separators
 * stripped.
 */
#include "core/paths.h"

#include <vector>

namespace shell::detail::paths {
namespace {

bool is_sep(char c, Style style) { return c == '/' || (style == Style::windows && c == '\\'); }
char sep_of(Style style) { return style == Style::windows ? '\\' : '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Root {
  std::size_t length = 0;       // bytes of the path the root takes
  bool rooted = false;          // ends in a separator: the path does not depend on a current folder
  std::string text;             // the root written with the style's separator
  bool drive_relative = false;  // "C:" without a separator
};

// On windows a doubled leading separator becomes a share root only when both server and share are
// non-empty; otherwise it falls back to a one-byte "\" root. Example: "//srv/sh/x" gives length 9
// (the separator after the share included) and text "\\srv\sh\".
Root root_of(std::string_view p, Style style) {
  if (style == Style::posix) {
    if (!p.empty() && p[0] == '/') return {1, true, "/", false};
    return {};
  }
  if (p.size() >= 2 && is_sep(p[0], style) && is_sep(p[1], style)) {
    // \\server\share\ ...
    std::size_t i = 2;
    while (i < p.size() && !is_sep(p[i], style)) ++i;
    const std::size_t server_end = i;
    if (server_end > 2 && i < p.size()) {
      std::size_t j = i + 1;
      while (j < p.size() && !is_sep(p[j], style)) ++j;
      if (j > i + 1) {
        std::string text = "\\\\";
        text.append(p.substr(2, server_end - 2));
        text += '\\';
        text.append(p.substr(i + 1, j - i - 1));
        text += '\\';
        return {j < p.size() ? j + 1 : j, true, text, false};
      }
    }
    return {1, true, "\\", false};
  }
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') {
    if (p.size() >= 3 && is_sep(p[2], style)) return {3, true, std::string(p.substr(0, 2)) + "\\"};
    return {2, false, std::string(p.substr(0, 2)), true};
  }
  if (!p.empty() && is_sep(p[0], style)) return {1, true, "\\", false};
  return {};
}

// Empty parts from doubled, leading or trailing separators are dropped, so "a//b/" gives just a
// and b.
std::vector<std::string_view> split(std::string_view rest, Style style) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || is_sep(rest[i], style)) {
      if (i > start) parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string_view strip_trailing(std::string_view text, Style style) {
  while (!text.empty() && is_sep(text.back(), style)) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string normalize(std::string_view path, Style style) {
  const Root root = root_of(path, style);
  const std::string_view rest = path.substr(root.length);
  // Read before splitting, because split drops the trailing separator.
  const bool trailing = !rest.empty() && is_sep(rest.back(), style);
  std::vector<std::string_view> kept;
  for (std::string_view part : split(rest, style)) {
    if (part == ".") continue;
    // A ".." pops a kept name; with nothing to pop it is kept only when the path is not rooted. So
    // "../a/.." gives "..", while "/.." gives "/".
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!root.rooted) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = root.text;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += sep_of(style);
    out.append(kept[i]);
  }
  // An empty result becomes "."; the trailing separator is put back after parts, and also for an
  // empty rootless result, so "./" stays "./" while "/" stays "/".
  if (out.empty()) out = ".";
  if (trailing && !kept.empty()) out += sep_of(style);
  if (trailing && kept.empty() && root.text.empty()) out += sep_of(style);
  return out;
}

std::string join(std::span<const std::string> parts, Style style) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += sep_of(style);
    joined += part;
  }
  // All parts empty (or none at all) gives "." without calling normalize.
  return joined.empty() ? "." : normalize(joined, style);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd, Style style) {
  std::string acc;
  bool done = false;
  // acc grows right to left, each new part going in front of what is already there.
  const auto prepend = [&](std::string_view p) {
    acc = acc.empty() ? std::string(p) : std::string(p) + sep_of(style) + acc;
  };
  // Walks from the last part and stops once a rooted one is taken, so {"/a", "b", "/c", "d"} gives
  // "/c/d".
  for (std::size_t i = parts.size(); i-- > 0 && !done;) {
    const std::string& p = parts[i];
    if (p.empty()) continue;
    const Root root = root_of(p, style);
    if (root.drive_relative) {
      // "C:x" is x in the current folder of that drive: ours when cwd is on it.
      const Root cwd_root = root_of(cwd, style);
      // OR-ing 0x20 folds the ASCII case of both drive letters. With cwd "D:\w", the part "d:x"
      // gives "D:\w\x"; with cwd "C:\w" it gives "d:\x".
      const bool same_drive = cwd_root.text.size() >= 2 &&
                              (cwd_root.text[0] | 0x20) == (p[0] | 0x20) && cwd_root.text[1] == ':';
      prepend(p.substr(2));
      prepend(same_drive ? std::string(cwd) : root.text + "\\");
      done = true;
    } else {
      prepend(p);
      done = root.rooted;
    }
  }
  // No rooted part was found, so everything sits on cwd.
  if (!done) prepend(cwd);
  if (style == Style::windows) {
    // A path rooted without a drive ("\x") takes the drive of the current folder.
    const Root root = root_of(acc, style);
    const Root cwd_root = root_of(cwd, style);
    // With cwd "C:\w", the path "\x" becomes "C:\x".
    if (root.text == "\\" && cwd_root.text.size() >= 3 && cwd_root.text[1] == ':') {
      acc = cwd_root.text.substr(0, 2) + acc;
    }
  }
  std::string out = normalize(acc, style);
  const Root root = root_of(out, style);
  // Drops the trailing separator that normalize kept, but never shortens into the root, so "/" and
  // "C:\" survive.
  while (out.size() > root.text.size() && out.size() > 1 && is_sep(out.back(), style)) {
    out.pop_back();
  }
  return out;
}

// The root is the floor: "/a" gives "/", "a" gives ".", and "/a/b//" gives "/a".
std::string dirname(std::string_view path, Style style) {
  const Root root = root_of(path, style);
  const std::string_view head = path.substr(0, root.length);
  const std::string_view rest = strip_trailing(path.substr(root.length), style);
  std::size_t last = std::string_view::npos;
  for (std::size_t i = rest.size(); i-- > 0;) {
    if (is_sep(rest[i], style)) {
      last = i;
      break;
    }
  }
  if (last == std::string_view::npos) return head.empty() ? "." : std::string(head);
  const std::string_view dir = strip_trailing(rest.substr(0, last), style);
  if (dir.empty()) return head.empty() ? "." : std::string(head);
  return std::string(head) + std::string(dir);
}

// The root alone gives "". The ext is removed only when the last part is longer than it: "a.txt"
// with ".txt" gives "a", but ".txt" stays ".txt".
std::string basename(std::string_view path, std::optional<std::string_view> ext, Style style) {
  const Root root = root_of(path, style);
  const std::string_view rest = strip_trailing(path.substr(root.length), style);
  std::size_t start = 0;
  for (std::size_t i = rest.size(); i-- > 0;) {
    if (is_sep(rest[i], style)) {
      start = i + 1;
      break;
    }
  }
  std::string_view base = rest.substr(start);
  if (ext && !ext->empty() && base.size() > ext->size() &&
      base.substr(base.size() - ext->size()) == *ext) {
    base.remove_suffix(ext->size());
  }
  return std::string(base);
}

std::string extname(std::string_view path, Style style) {
  const std::string base = basename(path, std::nullopt, style);
  const std::size_t dot = base.rfind('.');
  // A part whose only dot leads has no extension: ".bashrc" gives "", ".." gives "", and "a.b.c"
  // gives ".c".
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

// On windows "C:x" is not absolute, but "\x" and "C:\x" are.
bool is_absolute(std::string_view path, Style style) { return root_of(path, style).rooted; }

}  // namespace shell::detail::paths
