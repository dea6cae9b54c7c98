// Encoding with libqrencode. The text is cut into numeric, alphanumeric and byte
// segments here (the library's own splitter can also choose Kanji mode, which expects
// Shift_JIS and would corrupt UTF-8), and content beyond ASCII gets a UTF-8 ECI header.
#include <qrencode.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "tavorin/layout/engine/qr.h"

namespace tavorin::layout::engine::qr {

namespace {

enum Mode : std::uint8_t { Numeric, Alnum, Byte, kModes };

// Bits are counted in sixths so that numeric (10 bits per 3 digits) and alphanumeric
// (11 bits per 2 characters) characters cost whole numbers.
constexpr std::array<std::uint32_t, kModes> kCharCost{20, 33, 48};
// The widths of the character count field for versions 1-9, 10-26 and 27-40.
constexpr std::array<std::array<std::uint32_t, 3>, kModes> kCountBits{{{10, 12, 14}, {9, 11, 13}, {8, 16, 16}}};
constexpr std::uint32_t kModeBits = 4;
constexpr int kClassEnd[3] = {9, 26, 40};

bool alnum(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return true;
  constexpr std::string_view extra = " $%*+-./:";
  return extra.find(static_cast<char>(c)) != std::string_view::npos;
}

bool fits(Mode m, unsigned char c) {
  if (m == Numeric) return c >= '0' && c <= '9';
  if (m == Alnum) return alnum(c);
  return true;
}

struct Segment {
  Mode mode;
  std::size_t begin, end;
};

// The segments of least total length for the count field widths of one version class:
// per byte and mode, the cheapest encoding of the text so far that ends in that mode.
std::vector<Segment> segments(std::string_view text, int cls) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  const std::size_t n = text.size();
  std::vector<std::array<std::uint8_t, kModes>> from(n);  // the mode of the byte before
  std::array<std::uint32_t, kModes> cost{kNone, kNone, kNone};
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t best = 0;
    for (std::size_t k = 1; k < kModes; ++k)
      if (cost[k] < cost[best]) best = k;
    const std::uint32_t before = i == 0 ? 0 : cost[best];
    std::array<std::uint32_t, kModes> next{kNone, kNone, kNone};
    for (std::size_t m = 0; m < kModes; ++m) {
      if (!fits(static_cast<Mode>(m), c)) continue;
      const std::uint32_t start = before + (kModeBits + kCountBits[m][static_cast<std::size_t>(cls)]) * 6;
      if (cost[m] != kNone && cost[m] <= start) {
        next[m] = cost[m] + kCharCost[m];
        from[i][m] = static_cast<std::uint8_t>(m);
      } else {
        next[m] = start + kCharCost[m];
        from[i][m] = static_cast<std::uint8_t>(i == 0 ? m : best);
      }
    }
    cost = next;
  }
  std::vector<Segment> out;
  if (n == 0) return out;
  std::size_t mode = static_cast<std::size_t>(std::min_element(cost.begin(), cost.end()) - cost.begin());
  std::size_t end = n;
  for (std::size_t i = n; i-- > 0;) {
    const std::size_t prev = from[i][mode];
    if (prev != mode || i == 0) {
      out.push_back({static_cast<Mode>(mode), i, end});
      end = i;
      mode = prev;
    }
  }
  std::reverse(out.begin(), out.end());
  return out;
}

struct InputFree {
  void operator()(QRinput* p) const { QRinput_free(p); }
};
struct CodeFree {
  void operator()(QRcode* p) const { QRcode_free(p); }
};
using CodePtr = std::unique_ptr<QRcode, CodeFree>;

QRecLevel library_level(EcLevel level) {
  switch (level) {
    case EcLevel::Low:
      return QR_ECLEVEL_L;
    case EcLevel::Medium:
      return QR_ECLEVEL_M;
    case EcLevel::Quartile:
      return QR_ECLEVEL_Q;
    case EcLevel::High:
      return QR_ECLEVEL_H;
  }
  return QR_ECLEVEL_M;
}

// The symbol of the segments at that version (0: the smallest that holds them) and
// level; none when the library refuses. A fixed version the data outgrows comes back
// larger, which the caller checks.
CodePtr make(std::string_view text, const std::vector<Segment>& segs, bool eci, int version, EcLevel level) {
  std::unique_ptr<QRinput, InputFree> input(QRinput_new2(version, library_level(level)));
  if (!input) return nullptr;
  if (eci && QRinput_appendECIheader(input.get(), kEciUtf8) != 0) return nullptr;
  constexpr QRencodeMode kLibraryMode[kModes] = {QR_MODE_NUM, QR_MODE_AN, QR_MODE_8};
  for (const auto& s : segs) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data() + s.begin);
    if (QRinput_append(input.get(), kLibraryMode[s.mode], static_cast<int>(s.end - s.begin), bytes) != 0)
      return nullptr;
  }
  return CodePtr(QRcode_encodeInput(input.get()));
}

}  // namespace

std::optional<Symbol> encode(std::string_view text, EcLevel level) {
  if (text.empty() || text.size() > kMaxQrBytes) return std::nullopt;
  const bool eci = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; });
  // The segments that suit the smallest version class able to hold them: a class whose
  // best segments outgrow it hands on to the next.
  CodePtr code;
  std::vector<Segment> segs;
  for (int cls = 0; cls < 3 && !code; ++cls) {
    segs = segments(text, cls);
    code = make(text, segs, eci, 0, level);
    if (code && code->version > kClassEnd[cls] && cls < 2) code.reset();
  }
  if (!code) return std::nullopt;
  const int version = code->version;
  EcLevel used = level;
  for (auto up = static_cast<int>(level) + 1; up <= static_cast<int>(EcLevel::High); ++up) {
    CodePtr higher = make(text, segs, eci, version, static_cast<EcLevel>(up));
    if (!higher || higher->version != version) break;
    code = std::move(higher);
    used = static_cast<EcLevel>(up);
  }
  Symbol out;
  out.version = version;
  out.level = used;
  out.size = code->width;
  const auto cells = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  out.modules.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) out.modules[i] = code->data[i] & 1;
  return out;
}

}  // namespace tavorin::layout::engine::qr
