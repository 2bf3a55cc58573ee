#include "util/table_writer.h"

#include <cstdint>
#include <cstring>

#include "util/control_escape.h"
#include "util/utf8.h"

namespace {

constexpr std::size_t kGap = 2;

bool plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Past the printable ASCII at `p`, eight bytes at a time: nearly all of a
// table is such text, and it is as wide as it is long.
const char* skip_plain(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    const std::uint64_t below_space = (x - 0x20 * kOnes) & ~x;  // a byte < 0x20
    const std::uint64_t del_or_high = (x + kOnes) | x;          // a byte >= 0x7F
    if (((below_space | del_or_high) & kHighs) != 0) break;
    p += 8;
  }
  while (p < end && plain_ascii(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The width and the byte count of a cell as shown, escaped or not.
struct Shown {
  std::size_t width = 0;
  std::size_t bytes = 0;
};

// Scans the cell starting at `p` up to the next tab or newline (or `end`),
// adding its width and size as shown to `*s`; returns where it stops.
const char* scan_cell(const char* p, const char* end, bool escape, Shown* s) {
  for (;;) {
    const char* plain_end = skip_plain(p, end);
    s->width += static_cast<std::size_t>(plain_end - p);
    s->bytes += static_cast<std::size_t>(plain_end - p);
    p = plain_end;
    if (p == end) return p;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\t' || c == '\n') return p;
    if (c < 0x80) {  // a C0 control or DEL: "\x1b" when escaped
      const std::size_t n = escape ? 4 : 1;
      s->width += n;
      s->bytes += n;
      ++p;
      continue;
    }
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    const std::size_t n = utf8::sequence_length(rest);
    if (n == 0) {
      // A byte of no well-formed sequence: a lone C1 control's byte is
      // "\x9b" when escaped; any other is shown as it is.
      const std::size_t shown = escape && c <= 0x9F ? 4 : 1;
      s->width += shown;
      s->bytes += shown;
      ++p;
    } else if (escape && n == 2 && utf8::code_point(rest, n) < 0xA0) {
      s->width += 6;  // a C1 control: "\u009b"
      s->bytes += 6;
      p += n;
    } else {
      ++s->width;
      s->bytes += n;
      p += n;
    }
  }
}

}  // namespace

void TableMeasure::scan(std::string_view text, bool escape) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    Shown s;
    const char* stop = scan_cell(p, end, escape, &s);
    width_ += s.width;
    bytes_ += s.bytes;
    if (stop == end) break;
    if (*stop == '\t') {
      if (col_ == cols_.size()) cols_.emplace_back();
      Column& c = cols_[col_];
      if (width_ > c.width) c.width = width_;
      ++c.cells;
      c.total += width_;
      ++tabs_;
      ++col_;
    } else {
      ++bytes_;  // the newline
      col_ = 0;
    }
    width_ = 0;
    p = stop + 1;
  }
}

std::size_t TableMeasure::rendered_size() const {
  // Each tab becomes the padding of the cell it ends.
  std::size_t size = bytes_;
  for (const Column& c : cols_) size += c.cells * (c.width + kGap) - c.total;
  return size;
}

void TablePrinter::print(std::string_view text, bool escape) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    Shown s;
    const char* stop = scan_cell(p, end, escape, &s);
    const std::string_view cell(p, static_cast<std::size_t>(stop - p));
    if (s.bytes == cell.size()) {
      out_.append(cell);  // nothing to escape
    } else {
      append_escaped(out_, cell);
    }
    width_ += s.width;
    if (stop == end) break;
    if (*stop == '\t') {
      out_.append(measure_.cols_[col_].width + kGap - width_, ' ');
      ++col_;
    } else {
      out_.push_back('\n');
      col_ = 0;
    }
    width_ = 0;
    p = stop + 1;
  }
}

void TableWriter::render_into(std::string& out) const {
  TableMeasure measure;
  measure.add(text_);
  out.reserve(out.size() + measure.rendered_size());
  TablePrinter printer(measure, out);
  printer.add(text_);
}

void TableWriter::flush() {
  std::string rendered;
  render_into(rendered);
  text_.clear();
  text_.shrink_to_fit();
  if (out_ != nullptr) out_->write(rendered);
}

std::size_t display_width(std::string_view text) { return utf8::count_chars(text); }
