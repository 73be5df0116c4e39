/*
 * Serves fixed pages on a loopback port, either over TLS with a self-signed certificate made at
 * start or over plain TCP. The constructor builds the TLS context first when asked, then binds a
 * free port and starts accept_loop on its own thread. Each accepted socket gets a worker thread
 * running serve, which reads one request head, records its path under mutex_, writes one response
 * and closes. The destructor sets stopping_, which ends accept_loop within one poll timeout, and
 * joins the acceptor before the workers so that no worker is added after the swap.
 */
#include "tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace shell::testing {

// Owns the OpenSSL objects; OpenSSL's free functions do nothing on null, so a Tls that was only
// partly built is still freed without error.
struct TlsServer::Tls {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  SSL_CTX* ctx = nullptr;
  ~Tls() {
    SSL_CTX_free(ctx);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

namespace {

// A certificate for 127.0.0.1, valid for a day, signed by its own key.
bool make_certificate(EVP_PKEY*& key, X509*& cert) {
  key = EVP_EC_gen("P-256");
  if (key == nullptr) return false;
  cert = X509_new();
  // Version value 2 means X.509 v3, which the subject-alt-name extension added below requires.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from a minute ago, so a client whose clock lags slightly still accepts it, until 24
  // hours from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer set to the subject's own name, matching the signature by the same key below.
  X509_set_issuer_name(cert, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  // TLS clients match an IP address against the subjectAltName rather than the CN, so this entry
  // is what lets them verify 127.0.0.1.
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
  if (san == nullptr) return false;
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  return X509_sign(cert, key, EVP_sha256()) > 0;
}

std::string to_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // A memory BIO's data is not NUL-terminated, so the returned length bounds the copy, and the
  // copy is made before BIO_free releases the buffer.
  const long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return pem;
}

}  // namespace

TlsServer::TlsServer(std::map<std::string, std::string> pages, Transport transport)
    : pages_(std::move(pages)) {
  // On any TLS setup failure the constructor returns before opening a socket, so listener_ stays
  // -1 and ok() reports false.
  if (transport == Transport::tls) {
    tls_ = std::make_unique<Tls>();
    if (!make_certificate(tls_->key, tls_->cert)) return;
    certificate_pem_ = to_pem(tls_->cert);
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    if (tls_->ctx == nullptr || SSL_CTX_use_certificate(tls_->ctx, tls_->cert) != 1 ||
        SSL_CTX_use_PrivateKey(tls_->ctx, tls_->key) != 1) {
      return;
    }
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname then reads back the one it chose into
  // address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(address.sin_port);
  // Started last, so accept_loop sees listener_ and port_ already set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

TlsServer::~TlsServer() {
  stopping_ = true;
  // The acceptor is joined before listener_ is closed and before workers_ is swapped, so it never
  // polls a closed descriptor and adds no thread afterwards.
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ >= 0) close(listener_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (std::thread& t : workers) t.join();
}

std::vector<std::string> TlsServer::requested_paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

void TlsServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms timeout bounds how long the destructor waits for stopping_ to be seen.
    if (poll(&p, 1, 100) <= 0) continue;
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void TlsServer::serve(int fd) {
  timeval timeout{5, 0};
  // A client that sends nothing frees its worker after 5 seconds: reads then fail and serve goes
  // on with what it has read.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_->ctx);
    SSL_set_fd(ssl, fd);
  }
  const auto read_some = [&](char* buffer, int size) {
    return ssl ? SSL_read(ssl, buffer, size) : static_cast<int>(::read(fd, buffer, size));
  };
  const auto write_all = [&](const std::string& data) {
    if (ssl) {
      SSL_write(ssl, data.data(), static_cast<int>(data.size()));
      return;
    }
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  };
  if (!ssl || SSL_accept(ssl) == 1) {
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the headers or until 64 KiB; any body is never read.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const int n = read_some(buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // For "GET /a HTTP/1.1", start is 3 and end is 6, so path is "/a"; a request with fewer than
    // two spaces gets no response and is not recorded.
    const std::size_t start = request.find(' ');
    const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    if (end != std::string::npos) {
      std::string path = request.substr(start + 1, end - start - 1);
      // A request sent to a proxy names the whole address.
      if (path.rfind("http://", 0) == 0) {
        const std::size_t slash = path.find('/', 7);
        path = slash == std::string::npos ? "/" : path.substr(slash);
      }
      {
        std::lock_guard lock(mutex_);
        // Recorded before the lookup, so paths that answer 404 also appear in requested_paths().
        paths_.push_back(path);
      }
      const auto page = pages_.find(path);
      const std::string body = page != pages_.end() ? page->second : "not found";
      const std::string response =
          std::string(page != pages_.end() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
          "Content-Type: text/html; charset=utf-8\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" +
          body;
      write_all(response);
    }
    if (ssl) SSL_shutdown(ssl);
  }
  if (ssl) SSL_free(ssl);
  close(fd);
}

}  // namespace shell::testing
