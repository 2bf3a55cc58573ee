/*
 * Feeds the pieces one after another to a single zlib stream and collects the output through a
 * fixed buffer, checking the limit before each append. The stream is ended on each return after a
 * successful start.
 */
#include "rpc/bounded_inflate.h"

#include <zlib.h>

#include <algorithm>

namespace rpc {

Result<Inflated> inflate_bounded(const std::vector<std::string_view>& pieces,
                                 Compression compression, std::size_t limit) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip wrapper.
  const int window = compression == Compression::kGzip ? 16 + MAX_WBITS : MAX_WBITS;
  if (inflateInit2(&z, window) != Z_OK) return make_error("cannot start decompressing");
  Inflated out;
  int rc = Z_OK;
  char buf[64 * 1024];
  for (std::string_view piece : pieces) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    // A full buffer may leave output inside zlib, so the loop goes on even with the piece used up.
    while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0)) {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_BUF_ERROR) rc = Z_OK;  // no progress possible: needs the next piece
      const std::size_t got = sizeof buf - z.avail_out;
      if (out.bytes.size() + got > limit) {
        inflateEnd(&z);
        out.bytes.clear();
        out.too_large = true;
        return out;
      }
      out.bytes.append(buf, got);
      if (got == 0 && z.avail_in == 0) break;
    }
    if (rc != Z_OK) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return make_error("the compressed message is damaged or cut short");
  return out;
}

}  // namespace rpc
