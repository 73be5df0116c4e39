// Start to the vendor page's first request: the product started (startup_shell, the program's
// own start-up with its window on a loopback address) until the page's first HTTP request reaches
// a loopback server here, against a bare WebKitGTK program (startup_bare) opening the same
// address. Both run in one home of the benchmark's own, used once by each before the measured
// starts (caches built, data folders made: a start as the user's second and later ones); the
// measured starts alternate, and the row shows the medians. Needs an X display.
//
// Takes Google Benchmark's options as bench/run passes them: --benchmark_repetitions=N starts each
// program N times (at least 3); --benchmark_min_time=0, as the smoke test gives it, starts each
// once, without the warm-up. Other options are ignored.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int start_limit_ms = 60000;

// A loopback listener on a port of its own.
int listen_loopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Waits until a whole request head has come in on any connection; its arrival time.
std::optional<Clock::time_point> first_request(int listener, Clock::time_point deadline) {
  std::vector<int> connections;
  std::vector<std::string> heads;
  std::optional<Clock::time_point> arrived;
  while (!arrived) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (int c : connections) fds.push_back({c, POLLIN, 0});
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        connections.push_back(c);
        heads.emplace_back();
      }
    }
    for (std::size_t i = 1; i < fds.size() && !arrived; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) continue;
      heads[i - 1].append(buffer, static_cast<std::size_t>(n));
      if (heads[i - 1].find("\r\n\r\n") != std::string::npos) arrived = Clock::now();
    }
  }
  for (std::size_t i = 0; i < connections.size(); ++i) {
    if (arrived && heads[i].find("\r\n\r\n") != std::string::npos) {
      static constexpr char page[] =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n"
          "Connection: close\r\n\r\n";
      (void)!write(connections[i], page, sizeof page - 1);
    }
    close(connections[i]);
  }
  return arrived;
}

// One start of `program`: the time from its start to the page's first request, or nothing.
std::optional<double> one_start(const char* program, int listener, const std::string& address,
                                const std::string& home) {
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // A process group of its own, so that the engine's processes end with it.
    setpgid(0, 0);
    const std::string& base = home;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    execl(program, program, address.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(child, child);
  const auto arrived = first_request(listener, start + std::chrono::milliseconds(start_limit_ms));
  kill(-child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  kill(-child, SIGKILL);  // whatever of the group is left
  if (!arrived) return std::nullopt;
  return std::chrono::duration<double>(*arrived - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 5;
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_repetitions=", 0) == 0) {
      repetitions = std::max(3, std::atoi(arg.c_str() + std::strlen("--benchmark_repetitions=")));
    } else if (arg == "--benchmark_min_time=0") {
      once = true;
    } else if (arg.rfind("--benchmark_filter=", 0) == 0 &&
               arg.find("startup") == std::string::npos) {
      return 0;  // filtered out of this run
    }
  }
  if (once) repetitions = 1;
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "startup_bench: no X display (DISPLAY is not set)\n");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  int port = 0;
  const int listener = listen_loopback(port);
  if (listener < 0) {
    std::perror("startup_bench: no loopback listener");
    return 1;
  }
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  char home[] = "/tmp/zentrova-startup-bench-XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  std::vector<double> ours, floor;
  bool failed = false;
  // The smoke test's single start of each needs no warm-up: it shows that both run.
  for (const char* program : {ZENTROVA_STARTUP_SHELL, ZENTROVA_STARTUP_BARE}) {
    if (!once) failed = failed || !one_start(program, listener, address, home);
  }
  for (int i = 0; i < repetitions && !failed; ++i) {
    // Alternated, each going first every other time.
    for (int turn = 0; turn < 2; ++turn) {
      const bool shell = (turn == 0) == (i % 2 == 0);
      const auto seconds = one_start(shell ? ZENTROVA_STARTUP_SHELL : ZENTROVA_STARTUP_BARE,
                                     listener, address, home);
      if (!seconds) {
        failed = true;
        break;
      }
      std::printf("start %d, %s: %s\n", i + 1, shell ? "product" : "bare",
                  bench::format_time(*seconds).c_str());
      (shell ? ours : floor).push_back(*seconds);
    }
  }
  close(listener);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  if (failed) {
    std::fprintf(stderr, "startup_bench: a program made no request within %d s\n",
                 start_limit_ms / 1000);
    return 1;
  }
  const double a = bench::median(ours), b = bench::median(floor);
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.2f x", a / b);
  std::printf("row\tstart to the vendor page's first request\t%s\t%s\t%s\t<= 1.05 x\n",
              bench::format_time(a).c_str(), bench::format_time(b).c_str(), ratio);
  return 0;
}
