#include "util/table_writer.h"

#include <vector>

namespace {

// Length of the well-formed UTF-8 sequence starting at `p`, or 1 when the
// bytes there are not one (a stray or truncated byte then counts alone).
std::size_t sequence_length(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 1;
  }
  if (static_cast<std::size_t>(end - p) < n) return 1;
  if (p[1] < lo || p[1] > hi) return 1;
  for (std::size_t i = 2; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 1;
  }
  return n;
}

// Scans the cell starting at `p` up to the next tab or newline (or `end`);
// returns where it stops and adds the cell's width to `*width`.
const char* scan_cell(const char* p, const char* end, std::size_t* width) {
  std::size_t w = 0;
  while (p < end) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '\t' || c == '\n') break;
    if (c < 0x80) {
      ++p;
    } else {
      p += sequence_length(reinterpret_cast<const unsigned char*>(p),
                           reinterpret_cast<const unsigned char*>(end));
    }
    ++w;
  }
  *width = w;
  return p;
}

struct Column {
  std::size_t width = 0;  // widest tab-ended cell
  std::size_t cells = 0;  // how many tab-ended cells
  std::size_t total = 0;  // sum of their widths
};

constexpr std::size_t kGap = 2;

}  // namespace

std::size_t display_width(std::string_view text) {
  std::size_t w = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    auto c = static_cast<unsigned char>(*p);
    p += c < 0x80 ? 1
                  : sequence_length(reinterpret_cast<const unsigned char*>(p),
                                    reinterpret_cast<const unsigned char*>(end));
    ++w;
  }
  return w;
}

void TableWriter::render_into(std::string& out) const {
  const char* begin = text_.data();
  const char* end = begin + text_.size();

  // First pass: column widths, and enough counts to size the output exactly.
  std::vector<Column> cols;
  std::size_t tabs = 0;
  std::size_t col = 0;
  for (const char* p = begin; p < end;) {
    std::size_t w;
    p = scan_cell(p, end, &w);
    if (p == end) break;
    if (*p == '\t') {
      if (col == cols.size()) cols.emplace_back();
      Column& c = cols[col];
      if (w > c.width) c.width = w;
      ++c.cells;
      c.total += w;
      ++tabs;
      ++col;
    } else {
      col = 0;
    }
    ++p;
  }

  // Each tab becomes the padding of the cell it ends.
  std::size_t size = text_.size() - tabs;
  for (const Column& c : cols) size += c.cells * (c.width + kGap) - c.total;
  out.reserve(out.size() + size);

  // Second pass: copy cells, padding the tab-ended ones.
  col = 0;
  for (const char* p = begin; p < end;) {
    std::size_t w;
    const char* stop = scan_cell(p, end, &w);
    out.append(p, static_cast<std::size_t>(stop - p));
    if (stop == end) break;
    if (*stop == '\t') {
      out.append(cols[col].width + kGap - w, ' ');
      ++col;
    } else {
      out.push_back('\n');
      col = 0;
    }
    p = stop + 1;
  }
}

void TableWriter::flush() {
  std::string rendered;
  render_into(rendered);
  text_.clear();
  text_.shrink_to_fit();
  if (out_ != nullptr) out_->write(rendered);
}
