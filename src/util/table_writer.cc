#include "util/table_writer.h"

#include "util/control_escape.h"
#include "util/utf8.h"

namespace {

constexpr std::size_t kGap = 2;

// Where the cell starting at `p` ends: at the next tab or newline, or `end`.
const char* cell_end(const char* p, const char* end) {
  while (p < end && *p != '\t' && *p != '\n') ++p;
  return p;
}

bool plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// The width and the byte count of `cell` as shown, escaped or not.
struct Shown {
  std::size_t width = 0;
  std::size_t bytes = 0;
};

Shown shown(std::string_view cell, bool escape) {
  Shown s;
  std::size_t i = 0;
  while (i < cell.size()) {
    const auto c = static_cast<unsigned char>(cell[i]);
    if (plain_ascii(c)) {
      ++i;
      ++s.width;
      ++s.bytes;
      continue;
    }
    if (c < 0x80) {  // a C0 control or DEL: "\x1b" when escaped
      const std::size_t n = escape ? 4 : 1;
      s.width += n;
      s.bytes += n;
      ++i;
      continue;
    }
    std::size_t n = utf8::sequence_length(cell.substr(i));
    if (n == 0) {  // a byte of no well-formed sequence, shown as it is
      ++i;
      ++s.width;
      ++s.bytes;
      continue;
    }
    if (escape && n == 2 && utf8::code_point(cell.substr(i), n) < 0xA0) {
      s.width += 6;  // a C1 control: "\u009b"
      s.bytes += 6;
    } else {
      s.width += 1;
      s.bytes += n;
    }
    i += n;
  }
  return s;
}

}  // namespace

void TableMeasure::scan(std::string_view text, bool escape) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* stop = cell_end(p, end);
    const Shown s = shown(std::string_view(p, static_cast<std::size_t>(stop - p)), escape);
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
    const char* stop = cell_end(p, end);
    const std::string_view cell(p, static_cast<std::size_t>(stop - p));
    const Shown s = shown(cell, escape);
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
