/*
 * Serves one scripted gRPC reply over hand-written HTTP/2 frames, and builds compressed streams of
 * zeros. The constructor binds a loopback socket and starts an acceptor thread, which gives each
 * accepted socket its own thread and Connection. A Connection reads frames in turn, updates its
 * flow-control state from them and writes the reply once a request has ended. The connection
 * threads share the answer, which they only read, and an atomic call counter. Shutdown runs in a
 * fixed order: stop the acceptor, unblock the connection threads, join them, then close the
 * sockets.
 */
#include "support/raw_grpc_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr std::uint8_t kData = 0x0, kHeaders = 0x1, kRstStream = 0x3, kSettings = 0x4, kPing = 0x6,
                       kGoAway = 0x7, kWindowUpdate = 0x8, kContinuation = 0x9;
// END_STREAM and ACK are the same bit; the frame type decides which is meant.
constexpr std::uint8_t kEndStream = 0x1, kAck = 0x1, kEndHeaders = 0x4;

// HPACK integer with a 7-bit prefix, as string lengths are written.
void put_length(std::string& out, std::size_t n) {
  if (n < 127) {
    out.push_back(static_cast<char>(n));
    return;
  }
  out.push_back(static_cast<char>(127));
  // The rest goes out seven bits at a time, lowest first, the top bit set on all but the last
  // byte: 300 leaves 173 and is written 7F AD 01.
  n -= 127;
  while (n >= 128) {
    out.push_back(static_cast<char>(0x80 | (n & 0x7F)));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

// A literal header field without indexing, new name, no Huffman coding.
void put_field(std::string& out, const std::string& name, const std::string& value) {
  out.push_back(0);
  // The top bit of a length's first byte is the Huffman flag; put_length leaves it clear.
  put_length(out, name.size());
  out += name;
  put_length(out, value.size());
  out += value;
}

struct Frame {
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint32_t stream = 0;
  std::string payload;
};

class Connection {
 public:
  Connection(int fd, const RawAnswer& answer, std::atomic<int>& calls)
      : fd_(fd), answer_(answer), calls_(calls) {}

  // Runs until the peer leaves, a send fails or handle() says to stop. The socket stays open on
  // return, for the service's destructor to close.
  void serve() {
    char preface[24];
    if (!read_exact(preface, sizeof preface)) return;
    if (!send_frame(kSettings, 0, 0, "")) return;
    Frame f;
    while (read_frame(&f)) {
      if (!handle(f)) return;
      if ((f.type == kHeaders || f.type == kData) && (f.flags & kEndStream) != 0) {
        // Counted before the reply is written, so a client that has its answer already finds the
        // call in calls().
        ++calls_;
        if (!answer(f.stream)) return;
      }
    }
  }

 private:
  bool read_exact(char* p, std::size_t n) {
    while (n > 0) {
      // recv() may give less than was asked for, hence the loop; 0 means the peer closed, which
      // counts as failure even partway through.
      ssize_t got = ::recv(fd_, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

  bool read_frame(Frame* f) {
    unsigned char h[9];
    if (!read_exact(reinterpret_cast<char*>(h), sizeof h)) return false;
    // The length is 24 bits, high byte first: 00 40 00 is 16384.
    const std::size_t length = std::size_t{h[0]} << 16 | std::size_t{h[1]} << 8 | h[2];
    f->type = h[3];
    f->flags = h[4];
    f->stream =
        (std::uint32_t{h[5]} << 24 | std::uint32_t{h[6]} << 16 | std::uint32_t{h[7]} << 8 | h[8]) &
        0x7FFFFFFF;
    f->payload.resize(length);
    return length == 0 || read_exact(f->payload.data(), length);
  }

  bool send_frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload) {
    std::string out;
    out.reserve(9 + payload.size());
    const std::size_t n = payload.size();
    out.push_back(static_cast<char>(n >> 16));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n));
    out.push_back(static_cast<char>(type));
    out.push_back(static_cast<char>(flags));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(stream >> shift));
    out.append(payload);
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
      // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and by default
      // kill the test process.
      ssize_t sent = ::send(fd_, p, left, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      p += sent;
      left -= static_cast<std::size_t>(sent);
    }
    return true;
  }

  static std::uint32_t u32(std::string_view p, std::size_t at) {
    return std::uint32_t{static_cast<unsigned char>(p[at])} << 24 |
           std::uint32_t{static_cast<unsigned char>(p[at + 1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(p[at + 2])} << 8 |
           static_cast<unsigned char>(p[at + 3]);
  }

  // Settings, window updates and pings; false when the peer is going.
  bool handle(const Frame& f) {
    switch (f.type) {
      case kSettings:
        if ((f.flags & kAck) != 0) return true;
        for (std::size_t at = 0; at + 6 <= f.payload.size(); at += 6) {
          const unsigned id = static_cast<unsigned char>(f.payload[at]) << 8 |
                              static_cast<unsigned char>(f.payload[at + 1]);
          const std::uint32_t value = u32(f.payload, at + 2);
          if (id == 0x4) {
            // A new initial size shifts the open streams by the difference, so this must run
            // before the old value is overwritten. A window may go negative: after 60000 bytes
            // sent from 65535, a new size of 0 takes 5535 to -60000, and send_data waits until
            // updates lift it above zero.
            for (auto& [stream, window] : windows_) window += std::int64_t{value} - initial_window_;
            initial_window_ = value;
          }
          if (id == 0x5) max_frame_ = value;
        }
        return send_frame(kSettings, kAck, 0, "");
      case kWindowUpdate: {
        const std::int64_t inc = u32(f.payload, 0) & 0x7FFFFFFF;
        if (f.stream == 0) {
          connection_window_ += inc;
        } else {
          window(f.stream) += inc;
        }
        return true;
      }
      case kPing:
        if ((f.flags & kAck) != 0) return true;
        // A ping's acknowledgement must carry the same payload back.
        return send_frame(kPing, kAck, 0, f.payload);
      case kRstStream: reset_.push_back(f.stream); return true;
      case kGoAway: return false;
      default: return true;
    }
  }

  // Creates the entry on first use from the current initial size, so a window update that precedes
  // any DATA adds to the right base.
  std::int64_t& window(std::uint32_t stream) {
    auto it = windows_.find(stream);
    if (it == windows_.end()) it = windows_.emplace(stream, initial_window_).first;
    return it->second;
  }

  bool was_reset(std::uint32_t stream) const {
    return std::find(reset_.begin(), reset_.end(), stream) != reset_.end();
  }

  // The loop body runs at least once, so an empty block still sends the frame that ends the
  // stream. A 40000-byte block at size 16384 becomes HEADERS of 16384, then CONTINUATION of 16384
  // and of 7232, the last with END_HEADERS.
  bool send_headers(std::uint32_t stream, const std::string& block, bool end_stream) {
    // A size of 0 would never advance through the block.
    const std::size_t size = std::max<std::size_t>(1, answer_.header_frame_size);
    std::size_t at = 0;
    bool first = true;
    do {
      const std::string_view piece = std::string_view(block).substr(at, size);
      at += piece.size();
      std::uint8_t flags = at >= block.size() ? kEndHeaders : 0;
      // END_STREAM is defined for HEADERS and not for CONTINUATION, so it goes on the first frame
      // even when more follow.
      if (first && end_stream) flags |= kEndStream;
      if (!send_frame(first ? kHeaders : kContinuation, flags, stream, piece)) return false;
      first = false;
    } while (at < block.size());
    return true;
  }

  // Sends `bytes` as DATA within the peer's windows; false when the
  // connection is gone or the peer reset the stream.
  bool send_data(std::uint32_t stream, std::string_view bytes) {
    while (!bytes.empty()) {
      // The tightest limit wins: with both windows at 65535 and frames of 16384, a 70000-byte
      // message sends three full frames and one of 16383, then waits.
      const std::int64_t room =
          std::min({connection_window_, window(stream), std::int64_t{max_frame_},
                    static_cast<std::int64_t>(bytes.size())});
      if (room <= 0) {
        Frame f;
        // This thread is also the connection's only reader, so the window updates it waits for
        // have to be read here.
        if (!read_frame(&f) || !handle(f) || was_reset(stream)) return false;
        continue;
      }
      const auto n = static_cast<std::size_t>(room);
      if (!send_frame(kData, 0, stream, bytes.substr(0, n))) return false;
      connection_window_ -= room;
      window(stream) -= room;
      bytes.remove_prefix(n);
    }
    return true;
  }

  bool answer(std::uint32_t stream) {
    std::string block;
    block.push_back(static_cast<char>(0x88));  // ":status: 200", from the static table
    put_field(block, "content-type", "application/grpc");
    for (const auto& [name, value] : answer_.headers) put_field(block, name, value);
    const bool trailers_only = !answer_.has_message && answer_.trailers.empty();
    if (!send_headers(stream, block, trailers_only)) return false;
    if (trailers_only) return true;
    if (answer_.has_message) {
      std::string prefix(5, '\0');
      prefix[0] = answer_.compressed ? 1 : 0;
      const std::size_t n = answer_.message.size();
      // The message length is big-endian and counts the bytes as sent, compressed or not: 300
      // becomes 00 00 01 2C.
      for (int i = 0; i < 4; ++i) prefix[1 + i] = static_cast<char>(n >> (24 - 8 * i));
      if (!send_data(stream, prefix) || !send_data(stream, answer_.message)) {
        return !was_reset(stream);  // a refused reply ends the stream, not the connection
      }
    }
    std::string trailers;
    for (const auto& [name, value] : answer_.trailers) put_field(trailers, name, value);
    return send_headers(stream, trailers, true);
  }

  int fd_;
  const RawAnswer& answer_;
  std::atomic<int>& calls_;
  // Both windows and the frame size start at HTTP/2's defaults, in force until the peer changes
  // them.
  std::int64_t connection_window_ = 65535;
  std::int64_t initial_window_ = 65535;
  std::uint32_t max_frame_ = 16384;
  std::map<std::uint32_t, std::int64_t> windows_;
  std::vector<std::uint32_t> reset_;
};

}  // namespace

struct RawGrpcService::Impl {
  RawAnswer answer;
  std::string address;
  std::atomic<int> calls{0};
  int listener = -1;
  int stop[2] = {-1, -1};
  // Guards `connections` and `threads` while the acceptor may still add to them.
  std::mutex mu;
  std::vector<int> connections;
  std::vector<std::thread> threads;
  std::thread acceptor;

  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // Looked at before the listener, so that a waiting connection is not accepted once shutdown
      // has begun.
      if (fds[1].revents != 0) return;
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mu);
      // The descriptor stays listed and open after its thread ends, so its number cannot be reused
      // before the destructor shuts it down.
      connections.push_back(fd);
      threads.emplace_back([this, fd] { Connection(fd, answer, calls).serve(); });
    }
  }
};

RawGrpcService::RawGrpcService(RawAnswer answer) : impl_(std::make_unique<Impl>()) {
  impl_->answer = std::move(answer);
  impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The zeroed address asks for port 0, so the system picks a free one, and getsockname() reads it
  // back for address().
  if (impl_->listener < 0 ||
      ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listener, 8) != 0 ||
      ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(impl_->stop, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "raw gRPC service: cannot listen on 127.0.0.1";
    std::abort();
  }
  impl_->address = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  // Started last, since the loop uses the listener and the pipe at once.
  impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

RawGrpcService::~RawGrpcService() {
  (void)!::write(impl_->stop[1], "x", 1);
  // Once the acceptor is gone, neither list can grow.
  impl_->acceptor.join();
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Wakes threads blocked in recv() or send(); without it the joins below could wait forever.
    for (int fd : impl_->connections) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& t : impl_->threads) t.join();
  for (int fd : impl_->connections) ::close(fd);
  ::close(impl_->listener);
  ::close(impl_->stop[0]);
  ::close(impl_->stop[1]);
}

const std::string& RawGrpcService::address() const { return impl_->address; }
int RawGrpcService::calls() const { return impl_->calls; }

namespace {

// Raw deflate of `n` zero bytes ended by a full flush: a piece that starts and
// ends on a byte boundary and refers to nothing before it, so that copies of
// it follow one another in one stream.
std::string deflate_piece(std::size_t n) {
  z_stream z{};
  // Negative window bits select raw deflate, with no header or checksum.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  const std::string zeros(n, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = static_cast<uInt>(n);
  std::string out;
  char buf[1 << 16];
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    deflate(&z, Z_FULL_FLUSH);
    // A completely filled buffer may mean more output is pending, so the loop ends only when room
    // is left over.
    out.append(buf, sizeof buf - z.avail_out);
  } while (z.avail_out == 0);
  deflateEnd(&z);
  return out;
}

void put_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

// A size of 2.5 MiB gives two copies of the piece, a separate half-MiB piece, then the final block
// and checksum.
std::string compressed_zeros(std::size_t size, Wrapper wrapper) {
  constexpr std::size_t kPiece = 1 << 20;
  // A 1 MiB piece compressed once and repeated: a GiB takes no longer to
  // make than a MiB.
  const std::string piece = deflate_piece(kPiece);
  const std::string zeros(kPiece, '\0');
  const auto* zero_bytes = reinterpret_cast<const Bytef*>(zeros.data());
  const bool gzip = wrapper == Wrapper::kGzip;
  // gzip: header without a name, CRC-32 and length at the end; zlib: a
  // two-byte header, Adler-32 at the end.
  std::string out =
      gzip ? std::string{'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3} : std::string{'\x78', '\xda'};
  const uLong piece_sum = gzip ? crc32(0, zero_bytes, kPiece) : adler32(1, zero_bytes, kPiece);
  uLong sum = gzip ? crc32(0, nullptr, 0) : adler32(0, nullptr, 0);
  std::size_t left = size;
  for (; left >= kPiece; left -= kPiece) {
    out += piece;
    // Combining needs only the two checksums and the second part's length, so the repeated zeros
    // are not read again.
    sum = gzip ? crc32_combine(sum, piece_sum, kPiece) : adler32_combine(sum, piece_sum, kPiece);
  }
  if (left > 0) {
    out += deflate_piece(left);
    sum = gzip ? crc32(sum, zero_bytes, static_cast<uInt>(left))
               : adler32(sum, zero_bytes, static_cast<uInt>(left));
  }
  out += {'\x03', '\x00'};  // an empty final block
  if (gzip) {
    put_le32(out, static_cast<std::uint32_t>(sum));
    // gzip stores the length modulo 2^32, which the cast yields: 5 GiB is written as 1 GiB.
    put_le32(out, static_cast<std::uint32_t>(size));
  } else {
    // zlib's checksum goes high byte first, unlike gzip's.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(sum >> shift));
  }
  return out;
}
