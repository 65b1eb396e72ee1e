/*
 * One background thread serves the connections strictly one after another, from accept to the last
 * byte of the answer, while the test thread reads the port and the recorded heads. The heads are
 * shared under a mutex; the held sockets belong to the server thread until it has been joined. The
 * answer callback runs on that thread too, so whatever it captures must outlive the server.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 for the relay information request: each connection's request
// head is recorded and answered with the text `answer` gives for it (or held open unanswered when
// it gives nothing).
#include "test/support/env_guard.hpp"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pairing_test {

class MiniHttp {
 public:
  using Answer = std::function<std::optional<std::string>(const std::string& request_head)>;

  // The port is left at 0, so the kernel picks a free one and getsockname reads it back. Listening
  // starts before the thread does, so clients can connect as soon as the constructor returns.
  explicit MiniHttp(Answer answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  // Joining comes before the closes, because the loop still uses the listening socket and may add
  // to held_.
  ~MiniHttp() {
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }

  std::uint16_t port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string ws_origin() const { return "ws://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requests() {
    std::lock_guard lk(mu_);
    return requests_;
  }

  // A whole response with the given status, headers and body.
  static std::string response(int status, const std::string& body, const std::string& extra_headers = "") {
    // Each extra header must bring its own line end; the blank line that closes the head is added
    // after them.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
  }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The short timeout lets the loop notice stop_ within about 20 ms.
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        // A client that stays quiet for two seconds ends the read, and whatever has arrived is
        // still recorded and answered.
        if (::poll(&q, 1, 2000) <= 0) break;
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      {
        // Recording comes before answering, so a client that has its response will find its
        // request in requests().
        std::lock_guard lk(mu_);
        requests_.push_back(head);
      }
      auto out = answer_(head);
      if (!out) {
        held_.push_back(c);
        continue;
      }
      std::size_t off = 0;
      while (off < out->size()) {
        // A write may take only part of the text, so the rest is sent from the new offset.
        ssize_t n = ::write(c, out->data() + off, out->size() - off);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      ::shutdown(c, SHUT_WR);
      ::close(c);
    }
  }

  Answer answer_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::vector<int> held_;
};

using tavrin::testing::EnvGuard;

}  // namespace pairing_test
