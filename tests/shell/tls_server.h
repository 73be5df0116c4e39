#pragma once
// A tiny HTTPS server on 127.0.0.1 for the shell's tests: a self-signed certificate made at start,
// one thread per connection, fixed pages by path. Made plain, it speaks http and also answers
// requests sent to it as a proxy (absolute addresses), whatever their host.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell::testing {

class TlsServer {
 public:
  // path -> HTML body; any other path answers 404.
  enum class Transport { tls, plain };
  explicit TlsServer(std::map<std::string, std::string> pages, Transport transport = Transport::tls);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  int port() const { return port_; }
  std::string origin() const {
    return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_);
  }
  // The server's certificate, PEM.
  const std::string& certificate_pem() const { return certificate_pem_; }
  std::vector<std::string> requested_paths() const;

 private:
  void accept_loop();
  void serve(int fd);

  std::map<std::string, std::string> pages_;
  std::string certificate_pem_;
  struct Tls;
  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<std::string> paths_;
};

}  // namespace shell::testing
