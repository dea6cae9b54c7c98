/*
 * Splits text into PEM blocks and converts between raw bytes and Base64. `pem_blocks` walks the
 * text line by line through `line_at` and `begin_label` and returns the closed blocks with their
 * bodies still encoded; a caller then hands a body to `pem_base64_decode`, which skips white space
 * but is strict about padding. `base64_encode` goes the other way, on one line without breaks. No
 * state is kept between calls.
 */
#include "tavorin/signing/pem.h"

#include "tavorin/diagnostics/base64.h"

namespace tavorin::signing {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

// The line starting at `pos` without its line break; `next` receives the start of the
// following line.
std::string_view line_at(std::string_view text, std::size_t pos, std::size_t& next) {
  // The last line may lack a line break; `next` is then the text size, which ends the callers'
  // loops.
  std::size_t nl = text.find('\n', pos);
  std::size_t stop = nl == std::string_view::npos ? text.size() : nl;
  next = nl == std::string_view::npos ? text.size() : nl + 1;
  std::string_view line = text.substr(pos, stop - pos);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// Empty for a line that is no BEGIN line, and also for one without a label. The length test keeps
// the two dash runs from overlapping: "-----BEGIN -----", 16 characters, is the shortest line to
// pass it.
std::string_view begin_label(std::string_view line) {
  if (line.size() < kBegin.size() + kDashes.size() || line.substr(0, kBegin.size()) != kBegin ||
      line.substr(line.size() - kDashes.size()) != kDashes)
    return {};
  return line.substr(kBegin.size(), line.size() - kBegin.size() - kDashes.size());
}

}  // namespace

std::vector<PemBlock> pem_blocks(std::string_view text, std::size_t max_blocks) {
  std::vector<PemBlock> blocks;
  std::size_t pos = 0;
  while (pos < text.size() && blocks.size() < max_blocks) {
    std::size_t next = 0;
    std::string_view line = line_at(text, pos, next);
    std::string_view label = begin_label(line);
    if (label.empty()) {
      pos = next;
      continue;
    }
    // The END line must repeat the label; one with another label is scanned as part of the body.
    std::string end_line = std::string(kEnd) + std::string(label) + std::string(kDashes);
    std::size_t body_start = next;
    std::size_t scan = next;
    bool closed = false;
    bool headers = false;
    while (scan < text.size()) {
      std::size_t after = 0;
      std::string_view l = line_at(text, scan, after);
      if (l == end_line) {
        PemBlock b;
        b.label = std::string(label);
        b.body = text.substr(body_start, scan - body_start);
        b.has_headers = headers;
        blocks.push_back(std::move(b));
        closed = true;
        pos = after;
        break;
      }
      if (!begin_label(l).empty()) break;  // a new block starts: this one never closed
      // Base64 has no colon, so a line with one counts as a header. Header lines stay in the body,
      // hence the flag for callers.
      if (l.find(':') != std::string_view::npos) headers = true;
      scan = after;
    }
    // Resume right after the BEGIN line, not where the scan stopped, so that a complete block
    // further on is still found.
    if (!closed) pos = next;
  }
  return blocks;
}

std::size_t count_pem_begin_lines(std::string_view text, std::string_view label) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = 0;
    std::string_view line = line_at(text, pos, next);
    if (begin_label(line) == label) ++count;
    pos = next;
  }
  return count;
}

std::string base64_encode(ByteView data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = data.size() - i;
  // One byte left: 0x4D becomes 0x4D0000, whose top two groups are 19 and 16, giving "TQ==".
  if (rest == 1) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// On false, `out` may hold the bytes decoded so far; use it only after true.
bool pem_base64_decode(std::string_view body, Bytes& out) {
  out.clear();
  out.reserve(body.size() / 4 * 3 + 3);
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t symbols = 0;
  std::size_t padding = 0;
  for (unsigned char c : body) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      ++symbols;
      continue;
    }
    int v = diagnostics::base64_value(c);
    if (v < 0 || padding > 0) return false;  // a symbol after padding, or not Base64
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    ++symbols;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  acc = 0;
  if (symbols % 4 != 0 || padding > 2) return false;
  // Three symbols carry 18 bits, two bytes and 2 over; two symbols carry 12 bits, one byte and 4
  // over.
  if (padding == 1 && bits != 2) return false;
  if (padding == 2 && bits != 4) return false;
  return true;
}

}  // namespace tavorin::signing
