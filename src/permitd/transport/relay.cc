#include "permitd/transport/relay.h"

#include <malloc.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "permitd/transport/frame_guard.h"
#include "permitd/transport/heap_return.h"
#include "permitd/transport/relay_pipe.h"

namespace permitd {
namespace {

constexpr uint64_t kWakeKey = ~uint64_t{0};
// How often the limits that run out with time alone are looked at.
constexpr std::chrono::milliseconds kSweepEvery{100};

struct Link {
  Link(uint64_t id, int client, int service, const GuardLimits& limits, GuardTime now,
       TokenBucket* service_resets)
      : id(id),
        client(client),
        service(service),
        guard(limits, now, service_resets),
        reply_moved(now) {}
  ~Link() {
    ::close(client);
    ::close(service);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  uint64_t id;  // in the order of arrival
  int client;
  int service;  // the relay's end of the server's socket pair
  FrameGuard guard;
  RelayPipe up;    // from the client to the server
  RelayPipe down;  // from the server to the client
  bool service_closed = false;
  GuardTime reply_moved;  // the last time the client took reply bytes (or had none waiting)
  uint32_t client_events = 0;
  uint32_t service_events = 0;
  int open_streams = 0;  // as last added to the service-wide counts
  int waiting_streams = 0;
};

class RelayLoop {
 public:
  RelayLoop(const GuardLimits& limits, int epoll_fd)
      : limits_(limits),
        epoll_fd_(epoll_fd),
        service_resets_(limits.service_resets_burst, limits.service_resets_per_second,
                        std::chrono::steady_clock::now()) {}

  int size() const { return static_cast<int>(links_.size()); }

  void add(int client, int service, GuardTime now) {
    if (size() >= limits_.max_connections && !make_room()) {
      ::close(client);
      ::close(service);
      return;
    }
    const uint64_t id = next_id_++;
    auto link = std::make_unique<Link>(id, client, service, limits_, now, &service_resets_);
    Link* l = link.get();
    links_.emplace(id, std::move(link));
    note_crowd();
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = id << 1;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, client, &ev);
    ev.data.u64 = (id << 1) | 1;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, service, &ev);
    l->client_events = l->service_events = EPOLLIN;
    pump(*l, now);
  }

  void on_event(uint64_t key, GuardTime now) {
    auto it = links_.find(key >> 1);
    if (it != links_.end()) pump(*it->second, now);
  }

  // The limits that run out with time, and the service-wide ones.
  void sweep(GuardTime now) {
    std::vector<uint64_t> expired;
    for (auto& [id, l] : links_) {
      if (!l->guard.check_time(now).empty() ||
          (l->down.waiting() > 0 && now - l->reply_moved >= limits_.stalled_reply_timeout))
        expired.push_back(id);
    }
    for (uint64_t id : expired) close(id);
    enforce_service_bounds();
  }

  void close_all() {
    while (!links_.empty()) close(links_.begin()->first);
  }

 private:
  // Passes what each side has on to the other, and closes the link when it
  // is done or over a limit.
  void pump(Link& l, GuardTime now) {
    const uint64_t id = l.id;
    if (!move_bytes(l, now)) {
      close(id);
      return;
    }
    // The service-wide bounds are kept before the client's new streams
    // reach the server, so that a crowd never costs it more than them.
    count_streams(l);
    if (open_streams_ > limits_.max_open_streams || waiting_streams_ > limits_.max_waiting_streams)
      enforce_service_bounds();
    if (!links_.contains(id)) return;
    if (!pass_on(l, now)) {
      close(id);
      return;
    }
    count_streams(l);
    watch(l);
  }

  void count_streams(Link& l) {
    const int open = l.guard.open_streams();
    const int waiting = l.guard.waiting_streams();
    open_streams_ += open - l.open_streams;
    waiting_streams_ += waiting - l.waiting_streams;
    l.open_streams = open;
    l.waiting_streams = waiting;
    note_crowd();
  }

  void note_crowd() { most_at_once_ = std::max(most_at_once_, open_now()); }

  // Reads what the client sent and judges it; false when the link is to be
  // closed.
  bool move_bytes(Link& l, GuardTime now) {
    if (!l.service_closed) {
      const ssize_t n = l.up.fill(l.client, limits_.request_buffer_bytes, scratch_);
      if (n < 0) return false;
      if (n > 0) {
        if (!l.guard.from_client(l.up.last(n), now).empty()) return false;
      }
    }
    return true;
  }

  // Writes what each side has waiting and reads what the server sent; false
  // when the link is to be closed.
  bool pass_on(Link& l, GuardTime now) {
    if (!l.service_closed) {
      if (l.up.drain(l.service) < 0) l.service_closed = true;
      if (l.up.waiting() >= limits_.request_buffer_bytes) l.guard.hold_frame_clock(now);
    }
    if (!l.service_closed) {
      const ssize_t n = l.down.fill(l.service, limits_.reply_buffer_bytes, scratch_);
      if (n < 0) l.service_closed = true;
      if (n > 0) {
        if (!l.guard.from_service(l.down.last(n), now).empty()) return false;
      }
    }
    const ssize_t sent = l.down.drain(l.client);
    if (sent < 0) return false;
    if (sent > 0 || l.down.waiting() == 0) l.reply_moved = now;
    // Once the server has closed its end, what it sent last still reaches
    // the client.
    return !(l.service_closed && l.down.waiting() == 0);
  }

  void watch(Link& l) {
    const uint32_t client = (l.up.waiting() < limits_.request_buffer_bytes ? EPOLLIN : 0u) |
                            (l.down.waiting() > 0 ? EPOLLOUT : 0u);
    const uint32_t service = l.service_closed
                                 ? 0u
                                 : (l.down.waiting() < limits_.reply_buffer_bytes ? EPOLLIN : 0u) |
                                       (l.up.waiting() > 0 ? EPOLLOUT : 0u);
    set_events(l.client, l.id << 1, l.client_events, client);
    set_events(l.service, (l.id << 1) | 1, l.service_events, service);
  }

  void set_events(int fd, uint64_t key, uint32_t& current, uint32_t wanted) {
    if (current == wanted) return;
    epoll_event ev{};
    ev.events = wanted;
    ev.data.u64 = key;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &ev);
    current = wanted;
  }

  // False when there was no such link.
  bool close(uint64_t id) {
    auto it = links_.find(id);
    if (it == links_.end()) return false;
    Link& l = *it->second;
    open_streams_ -= l.open_streams;
    waiting_streams_ -= l.waiting_streams;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, l.client, nullptr);
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, l.service, nullptr);
    links_.erase(it);
    return true;
  }

  // Service-wide, the connection holding the most of what is over its
  // bound is closed, so that a crowd of greedy connections cannot crowd out
  // a client with a call or two.
  void enforce_service_bounds() {
    while (open_streams_ > limits_.max_open_streams)
      if (!close(greediest([](const Link& l) { return l.open_streams; }))) break;
    while (waiting_streams_ > limits_.max_waiting_streams)
      if (!close(greediest([](const Link& l) { return l.waiting_streams; }))) break;
  }

  template <typename F>
  uint64_t greediest(F&& count) const {
    uint64_t id = 0;
    int most = -1;
    for (const auto& [key, l] : links_)
      if (count(*l) > most) {
        most = count(*l);
        id = key;
      }
    return id;
  }

  // Closes the oldest connection without a call, if there is one. Links
  // are numbered as they arrive, and several can arrive at the same time.
  bool make_room() {
    const Link* oldest = nullptr;
    for (const auto& [key, l] : links_)
      if (l->guard.idle() && (!oldest || l->id < oldest->id)) oldest = l.get();
    if (!oldest) return false;
    close(oldest->id);
    return true;
  }

  const GuardLimits& limits_;
  int epoll_fd_;
  TokenBucket service_resets_;
  std::unordered_map<uint64_t, std::unique_ptr<Link>> links_;
  uint64_t next_id_ = 1;
  int open_streams_ = 0;
  int waiting_streams_ = 0;
  // Every read lands here first; one buffer serves every link in turn.
  std::vector<char> scratch_ = std::vector<char>(kRelayScratchBytes);

 public:
  // Connections and streams open now: the more of the two.
  int open_now() const { return std::max(size(), calls_running()); }
  int calls_running() const { return open_streams_; }
  // The most connections, or streams, open at once since the last call.
  int take_most_at_once() { return std::exchange(most_at_once_, open_now()); }

 private:
  int most_at_once_ = 0;
};

}  // namespace

Result<std::unique_ptr<Relay>> Relay::start(const GuardLimits& limits) {
  std::unique_ptr<Relay> r(new Relay());
  r->limits_ = limits;
  r->epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  r->wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (r->epoll_fd_ < 0 || r->wake_fd_ < 0)
    return make_error(std::string("cannot start the relay: ") + std::strerror(errno));
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeKey;
  ::epoll_ctl(r->epoll_fd_, EPOLL_CTL_ADD, r->wake_fd_, &ev);
  r->thread_ = std::thread([p = r.get()] { p->run(); });
  return r;
}

Relay::~Relay() {
  stop();
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

int Relay::adopt(int client_fd) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    ::close(client_fd);
    return -1;
  }
  {
    std::lock_guard lock(mu_);
    arriving_.emplace_back(client_fd, pair[0]);
  }
  ++connections_;
  uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  return pair[1];
}

void Relay::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  thread_.join();
}

void Relay::run() {
  RelayLoop loop(limits_, epoll_fd_);
  std::vector<epoll_event> events(256);
  GuardTime last_sweep = std::chrono::steady_clock::now();
  HeapReturn heap_return(last_sweep);
  while (!stopping_) {
    const int n = ::epoll_wait(epoll_fd_, events.data(), static_cast<int>(events.size()),
                               static_cast<int>(kSweepEvery.count()));
    if (n < 0 && errno != EINTR) break;
    const GuardTime now = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      if (events[i].data.u64 != kWakeKey) {
        loop.on_event(events[i].data.u64, now);
        continue;
      }
      uint64_t count = 0;
      [[maybe_unused]] auto r = ::read(wake_fd_, &count, sizeof count);
      std::vector<std::pair<int, int>> arrived;
      {
        std::lock_guard lock(mu_);
        arrived.swap(arriving_);
      }
      for (auto [client, service] : arrived) loop.add(client, service, now);
    }
    if (now - last_sweep >= kSweepEvery) {
      loop.sweep(now);
      last_sweep = now;
    }
    // The server frees what a crowd of connections and their calls took, but
    // the heap keeps it for the threads that freed it; handing it back keeps
    // the service's memory after an attack where it was before.
    if (heap_return.due(now, loop.take_most_at_once(), loop.calls_running())) ::malloc_trim(0);
    connections_ = loop.size();
  }
  loop.close_all();
  std::lock_guard lock(mu_);
  for (auto [client, service] : arriving_) {
    ::close(client);
    ::close(service);
  }
  arriving_.clear();
}

}  // namespace permitd
