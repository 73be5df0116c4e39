/*
 * Linux answers to the shell's operating-system queries: environment lookups, XDG base
 * directories, random bytes, and the executable path, arguments and working directory read from
 * /proc and libc. Environment values that are empty count as unset throughout, through
 * non_empty_env.
 */
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/os.h"

namespace shell::detail::os {
namespace {

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// $VAR, else $HOME joined to the fallback.
std::optional<std::string> xdg(const char* var, const char* fallback) {
  // A relative value is ignored: XDG_CACHE_HOME="cache" with HOME="/home/u" gives
  // "/home/u/.cache".
  if (auto value = non_empty_env(var); value && (*value)[0] == '/') return value;
  auto home = non_empty_env("HOME");
  if (!home) return std::nullopt;
  return *home + "/" + fallback;
}

}  // namespace

std::string_view name() { return "linux"; }
char separator() { return '/'; }
char delimiter() { return ':'; }

// getrandom may return fewer bytes than asked, so the loop continues from where it stopped; an
// interrupted call is retried.
base::Result<void> random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Error{std::string("getrandom failed: ") + std::strerror(errno)};
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::optional<std::string> base_directory(BaseDirectory which) {
  switch (which) {
    case BaseDirectory::home:
      return non_empty_env("HOME");
    case BaseDirectory::temp: {
      auto dir = non_empty_env("TMPDIR");
      return dir ? dir : std::optional<std::string>("/tmp");
    }
    case BaseDirectory::cache:
      return xdg("XDG_CACHE_HOME", ".cache");
    case BaseDirectory::config:
      return xdg("XDG_CONFIG_HOME", ".config");
    case BaseDirectory::data:
    // Both data kinds share one directory.
    case BaseDirectory::local_data:
      return xdg("XDG_DATA_HOME", ".local/share");
  }
  return std::nullopt;
}

std::optional<std::string> executable_path() {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // A link text that fills the whole buffer may have been cut off, so it is refused along with a
  // failed read.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

std::vector<std::string> command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // Each argument ends in a NUL; bytes after the last NUL are not kept as an argument.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

std::optional<std::string> current_directory() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::nullopt;
  // getcwd writes a NUL-terminated path, so the string is cut at its end.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::optional<std::string> get_env(std::string_view name) {
  return non_empty_env(std::string(name).c_str());
}

void set_env(std::string_view name, std::string_view value) {
  // An existing value is overwritten.
  setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

}  // namespace shell::detail::os
