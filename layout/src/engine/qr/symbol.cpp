// Encoding with libqrencode. The text is cut into numeric, alphanumeric and byte
// segments here (the library's own splitter can also choose Kanji mode, which expects
// Shift_JIS and would corrupt UTF-8), and content beyond ASCII gets a UTF-8 ECI header.
//
// The version and level are chosen here too, from the segments' length in bits and the
// symbols' data capacities, so that the library encodes each text once: every encoding
// evaluates all eight masks, which costs more than everything else a code takes.
#include <qrencode.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "engine/qr.h"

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

// The data codewords of a symbol of each version (1 to 40) at levels L, M, Q and H.
constexpr std::uint16_t kDataCodewords[40][4] = {
    {19, 16, 13, 9},         {34, 28, 22, 16},        {55, 44, 34, 26},        {80, 64, 48, 36},
    {108, 86, 62, 46},       {136, 108, 76, 60},      {156, 124, 88, 66},      {194, 154, 110, 86},
    {232, 182, 132, 100},    {274, 216, 154, 122},    {324, 254, 180, 140},    {370, 290, 206, 158},
    {428, 334, 244, 180},    {461, 365, 261, 197},    {523, 415, 295, 223},    {589, 453, 325, 253},
    {647, 507, 367, 283},    {721, 563, 397, 313},    {795, 627, 445, 341},    {861, 669, 485, 385},
    {932, 714, 512, 406},    {1006, 782, 568, 442},   {1094, 860, 614, 464},   {1174, 914, 664, 514},
    {1276, 1000, 718, 538},  {1370, 1062, 754, 596},  {1468, 1128, 808, 628},  {1531, 1193, 871, 661},
    {1631, 1267, 911, 701},  {1735, 1373, 985, 745},  {1843, 1455, 1033, 793}, {1955, 1541, 1115, 845},
    {2071, 1631, 1171, 901}, {2191, 1725, 1231, 961}, {2306, 1812, 1286, 986}, {2434, 1914, 1354, 1054},
    {2566, 1992, 1426, 1096}, {2702, 2102, 1502, 1142}, {2812, 2216, 1582, 1222}, {2956, 2334, 1666, 1276},
};

// The bits of the ECI header: its mode indicator and a one-byte designator.
constexpr std::size_t kEciBits = 4 + 8;

int class_of(int version) { return version <= kClassEnd[0] ? 0 : version <= kClassEnd[1] ? 1 : 2; }

// The bits the segments take in a symbol of version class `cls`: per segment its mode,
// its character count and its characters, a segment longer than the count field can say
// written as several.
std::size_t stream_bits(const std::vector<Segment>& segs, bool eci, int cls) {
  std::size_t bits = eci ? kEciBits : 0;
  for (const auto& s : segs) {
    const std::uint32_t count_bits = kCountBits[s.mode][static_cast<std::size_t>(cls)];
    const std::size_t most = (std::size_t{1} << count_bits) - 1;
    for (std::size_t left = s.end - s.begin; left > 0;) {
      const std::size_t n = std::min(left, most);
      bits += kModeBits + count_bits;
      if (s.mode == Numeric) bits += 10 * (n / 3) + (n % 3 == 0 ? 0 : n % 3 == 1 ? 4 : 7);
      if (s.mode == Alnum) bits += 11 * (n / 2) + 6 * (n % 2);
      if (s.mode == Byte) bits += 8 * n;
      left -= n;
    }
  }
  return bits;
}

bool holds(int version, EcLevel level, std::size_t bits) {
  return bits <= 8 * std::size_t{kDataCodewords[version - 1][static_cast<std::size_t>(level)]};
}

// The smallest version whose symbol holds the segments at `level`; 0 when none does.
int smallest_version(const std::vector<Segment>& segs, bool eci, EcLevel level) {
  std::size_t bits[3] = {stream_bits(segs, eci, 0), stream_bits(segs, eci, 1), stream_bits(segs, eci, 2)};
  for (int v = 1; v <= 40; ++v)
    if (holds(v, level, bits[class_of(v)])) return v;
  return 0;
}

// The code of the choice made by encoding: the segments of the smallest version class
// able to hold them (a class whose best segments outgrow it hands on to the next), each
// try encoded in full, then each higher level encoded at the version found while it
// still fits.
CodePtr code_by_trial(std::string_view text, EcLevel level, bool eci, EcLevel& used) {
  CodePtr code;
  std::vector<Segment> segs;
  for (int cls = 0; cls < 3 && !code; ++cls) {
    segs = segments(text, cls);
    code = make(text, segs, eci, 0, level);
    if (code && code->version > kClassEnd[cls] && cls < 2) code.reset();
  }
  used = level;
  if (!code) return code;
  const int version = code->version;
  for (auto up = static_cast<int>(level) + 1; up <= static_cast<int>(EcLevel::High); ++up) {
    CodePtr higher = make(text, segs, eci, version, static_cast<EcLevel>(up));
    if (!higher || higher->version != version) break;
    code = std::move(higher);
    used = static_cast<EcLevel>(up);
  }
  return code;
}

bool beyond_ascii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; });
}

std::optional<Symbol> symbol_of(const CodePtr& code, EcLevel used) {
  if (!code) return std::nullopt;
  Symbol out;
  out.version = code->version;
  out.level = used;
  out.size = code->width;
  const auto cells = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  out.modules.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) out.modules[i] = code->data[i] & 1;
  return out;
}

}  // namespace

std::optional<Symbol> encode_by_trial(std::string_view text, EcLevel level) {
  if (text.empty() || text.size() > kMaxQrBytes) return std::nullopt;
  EcLevel used = level;
  CodePtr code = code_by_trial(text, level, beyond_ascii(text), used);
  return symbol_of(code, used);
}

std::optional<Symbol> encode(std::string_view text, EcLevel level) {
  if (text.empty() || text.size() > kMaxQrBytes) return std::nullopt;
  const bool eci = beyond_ascii(text);
  // The segments that suit the smallest version class able to hold them: a class whose
  // best segments outgrow it hands on to the next.
  std::vector<Segment> segs;
  int version = 0;
  for (int cls = 0; cls < 3; ++cls) {
    segs = segments(text, cls);
    version = smallest_version(segs, eci, level);
    if (version != 0 && (version <= kClassEnd[cls] || cls == 2)) break;
    version = 0;
  }
  EcLevel used = level;
  CodePtr code;
  if (version != 0) {
    const std::size_t bits = stream_bits(segs, eci, class_of(version));
    for (auto up = static_cast<int>(level) + 1; up <= static_cast<int>(EcLevel::High); ++up) {
      if (!holds(version, static_cast<EcLevel>(up), bits)) break;
      used = static_cast<EcLevel>(up);
    }
    code = make(text, segs, eci, version, used);
  }
  // Should the library see it otherwise, its own choice stands.
  if (!code || code->version != version) code = code_by_trial(text, level, eci, used);
  return symbol_of(code, used);
}

}  // namespace tavorin::layout::engine::qr
