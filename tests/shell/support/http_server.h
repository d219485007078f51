#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (port 0) with scripted replies by path, for the updater's
// tests: a plain answer, an error status, a redirect, a body cut off halfway under its full
// Content-Length, a server that never answers and one that stalls in the middle of the body.
//
// Threads: one thread accepts and answers connections one after another; the script sits behind
// a lock, so a test may change it between requests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kovane::shell::testing {

struct HttpReply {
  enum class Kind { Normal, CutHalfway, NeverAnswer, StallMidBody };
  int status = 200;
  std::string body;
  Kind kind = Kind::Normal;
  std::string location;  // a Location header, for redirects
};

class HttpServer {
 public:
  HttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void reply(const std::string& path, HttpReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    return counts_[path];
  }

 private:
  // Waits for the socket to become readable while the server runs; false when it stops.
  bool wait_readable(int fd) {
    while (!stopping_) {
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, 50) > 0) return true;
    }
    return false;
  }

  // Holds a connection open without a word until the client gives up or the server stops.
  void hold(int fd) {
    while (!stopping_) {
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, 50) > 0) {
        char byte;
        if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) return;  // the client closed it
      }
    }
  }

  static void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  void answer(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      if (!wait_readable(fd)) return;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto first_space = request.find(' ');
    const auto second_space = request.find(' ', first_space + 1);
    const std::string path = request.substr(first_space + 1, second_space - first_space - 1);
    HttpReply reply{404, "not found"};
    {
      std::lock_guard lock(mutex_);
      ++counts_[path];
      if (auto found = replies_.find(path); found != replies_.end()) reply = found->second;
    }
    if (reply.kind == HttpReply::Kind::NeverAnswer) return hold(fd);
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
    head += "\r\n";
    send_all(fd, head);
    if (reply.kind == HttpReply::Kind::Normal) return send_all(fd, reply.body);
    send_all(fd, reply.body.substr(0, reply.body.size() / 2));
    if (reply.kind == HttpReply::Kind::StallMidBody) hold(fd);
  }

  void serve() {
    while (wait_readable(listener_)) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      answer(fd);
      ::close(fd);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, HttpReply> replies_;
  std::map<std::string, int> counts_;
  std::thread thread_;
};

}  // namespace kovane::shell::testing
