#include "tavorin/render_pdf/fonts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <openssl/evp.h>

#include "cff.h"
#include "cmap.h"
#include "tavorin/diagnostics/echo.h"

namespace tavorin::render_pdf {
namespace {

// Tables a PDF viewer never reads from an embedded font: layout, vertical metrics (the
// /W2 array carries them) and device-specific hinting data. Dropping GSUB also keeps the
// subset to the glyphs shown instead of everything a substitution could reach.
constexpr std::array kDroppedTables = {
    HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'), HB_TAG('B', 'A', 'S', 'E'),
    HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'), HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'),
    HB_TAG('V', 'O', 'R', 'G'), HB_TAG('h', 'd', 'm', 'x'), HB_TAG('L', 'T', 'S', 'H'), HB_TAG('V', 'D', 'M', 'X'),
    HB_TAG('k', 'e', 'r', 'n'), HB_TAG('D', 'S', 'I', 'G'), HB_TAG('g', 'a', 's', 'p'), HB_TAG('P', 'C', 'L', 'T'),
    HB_TAG('c', 'm', 'a', 'p'), HB_TAG('p', 'o', 's', 't'), HB_TAG('m', 'e', 't', 'a'), HB_TAG('S', 'T', 'A', 'T'),
};

// Glyph ids are 16-bit in every font format we embed, and so are the CIDs we write.
constexpr std::uint32_t kMaxGlyphs = 65536;
// The longest ToUnicode text one glyph maps to, in UTF-16 code units (a ligature of a few
// characters needs far less).
constexpr std::size_t kMaxGlyphTextUnits = 128;
// Entries in one beginbfchar block, the most a CMap block holds.
constexpr std::size_t kBfcharBlock = 100;

constexpr std::string_view kPostScriptFallback = "Font";
constexpr std::uint32_t kUnused = 0xFFFFFFFF;
constexpr std::size_t kMaxPostScriptName = 63;
// The most characters a subset's plan looks up one by one to find those of the glyphs
// shown (the CJK ideographs of every extension are under a hundred thousand); a face
// whose map holds more is planned from the glyphs.
constexpr std::size_t kMaxLookedUpCharacters = std::size_t{1} << 17;

struct BlobDel { void operator()(hb_blob_t* b) const { hb_blob_destroy(b); } };
struct FaceDel { void operator()(hb_face_t* f) const { hb_face_destroy(f); } };
struct FontDel { void operator()(hb_font_t* f) const { hb_font_destroy(f); } };
struct InputDel { void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); } };
struct PlanDel { void operator()(hb_subset_plan_t* p) const { hb_subset_plan_destroy(p); } };
using Blob = std::unique_ptr<hb_blob_t, BlobDel>;
using Face = std::unique_ptr<hb_face_t, FaceDel>;
using Font = std::unique_ptr<hb_font_t, FontDel>;

std::string_view blob_view(hb_blob_t* blob) {
  unsigned n = 0;
  const char* d = hb_blob_get_data(blob, &n);
  return {d, n};
}

std::int16_t be16(std::string_view t, std::size_t at) {
  if (at + 2 > t.size()) return 0;
  return static_cast<std::int16_t>((static_cast<unsigned char>(t[at]) << 8) | static_cast<unsigned char>(t[at + 1]));
}

std::string clean_postscript_name(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.';
    if (keep && out.size() < kMaxPostScriptName) out += c;
  }
  return out.empty() ? std::string(kPostScriptFallback) : out;
}

// UTF-16BE code units of `utf8`, without a byte-order mark, at most `max_units` of them
// (never splitting a surrogate pair).
std::string utf16_units(std::string_view utf8, std::size_t max_units) {
  std::string full = pdf::utf16be_text(utf8).substr(2);
  if (full.size() <= 2 * max_units) return full;
  std::size_t cut = 2 * max_units;
  auto unit = [&](std::size_t at) { return (static_cast<unsigned char>(full[at]) << 8) | static_cast<unsigned char>(full[at + 1]); };
  if (unit(cut - 2) >= 0xD800 && unit(cut - 2) <= 0xDBFF) cut -= 2;
  return full.substr(0, cut);
}

// The face subset to the glyphs shown: the font program the font file holds (the whole
// TrueType file, or the CFF table alone), kept alive by the subset face.
struct Subset {
  Face face;
  Blob program;
  std::string_view bytes() const { return blob_view(program.get()); }
};

// What the CIDFont and the ToUnicode map say of the CIDs shown, each list in CID order
// with one entry a CID.
struct CidMetrics {
  std::vector<std::pair<std::uint16_t, double>> widths;                // every CID
  std::vector<std::pair<std::uint16_t, VerticalMetrics>> verticals;  // those shown down a column
  std::vector<std::pair<std::uint16_t, std::string>> texts;           // UTF-16BE, those with a text
};

// The descriptor's values, in whole thousandths of the em.
struct Descriptor {
  std::array<std::int64_t, 4> bbox{};
  std::int64_t ascent = 0, descent = 0, cap_height = 0;
};

}  // namespace

struct EmbeddedFont::State {
  std::string_view bytes;
  EmbedOptions options;
  Blob blob;
  Face face;
  Font font;
  unsigned upem = 1000;
  unsigned glyphs = 0;
  bool cff = false;
  std::string ps_name;
  hb_position_t ascender = 0, descender = 0;  // font units, as the descriptor gives them
  struct Use {
    std::uint32_t glyph = 0;
    std::string text;
    bool text_set = false;
    bool horizontal = false;
    bool vertical = false;
  };
  // The glyphs shown, in first-use order; `slot` maps a glyph id to its place there.
  std::vector<Use> used;
  std::vector<std::uint32_t> slot;
  // What is recorded of each glyph id, as bits: a run's glyphs are mostly known already,
  // and one byte a glyph tells so.
  static constexpr std::uint8_t kSeen = 1, kText = 2, kHorizontal = 4, kVertical = 8;
  std::vector<std::uint8_t> marks;
  // Both tables are made on the first use: a face that a chain names but no run shows
  // costs none of their memory.
  void make_tables() {
    if (!marks.empty()) return;
    slot.assign(glyphs, kUnused);
    marks.assign(glyphs, 0);
  }
  bool any_horizontal = false;
  bool any_vertical = false;
  // After `write`: glyph id of the face -> CID.
  std::vector<std::uint16_t> cids;

  // The uses in glyph id order.
  std::vector<const Use*> by_glyph() const {
    std::vector<const Use*> out;
    for (const Use& u : used) out.push_back(&u);
    std::sort(out.begin(), out.end(), [](const Use* a, const Use* b) { return a->glyph < b->glyph; });
    return out;
  }
  // Font units in thousandths of the em, rounded as /W and /W2 write them.
  double thousandths(double font_units) const {
    const double step = std::pow(10.0, kMetricDecimals);
    return std::round(font_units * 1000.0 / upem * step) / step;
  }
  // Whole thousandths, for the descriptor.
  std::int64_t whole(double font_units) const { return std::llround(font_units * 1000.0 / upem); }

  // The face subset with hb-subset to the glyphs used; records the CID each shows.
  std::expected<Subset, RenderError> subset();
  // Puts into `unicodes` the characters whose glyphs are the glyphs used, when they stand
  // for all of them and the subset can be planned from them alone; whether it did.
  bool unicodes_reaching_used(hb_set_t* unicodes) const;
  // Every glyph used, by the CID `subset` gave it.
  CidMetrics cid_metrics(const EmbeddedFont& embedded) const;
  Descriptor descriptor() const;
};

EmbeddedFont::EmbeddedFont(std::unique_ptr<State> s) : s_(std::move(s)) {}
EmbeddedFont::EmbeddedFont(EmbeddedFont&&) noexcept = default;
EmbeddedFont& EmbeddedFont::operator=(EmbeddedFont&&) noexcept = default;
EmbeddedFont::~EmbeddedFont() = default;

std::expected<EmbeddedFont, RenderError> EmbeddedFont::load(std::string_view bytes, EmbedOptions options) {
  auto s = std::make_unique<State>();
  s->bytes = bytes;
  s->options = options;
  if (bytes.size() > std::numeric_limits<unsigned>::max())
    return std::unexpected(RenderError::font_embed("the font file is too large"));
  s->blob.reset(hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  s->face.reset(hb_face_create(s->blob.get(), 0));
  s->glyphs = hb_face_get_glyph_count(s->face.get());
  if (s->glyphs == 0) return std::unexpected(RenderError::font_embed("the face has no glyphs"));
  if (s->glyphs > kMaxGlyphs)
    return std::unexpected(RenderError::font_embed(fmt::format("the face has {} glyphs, more than {}", s->glyphs, kMaxGlyphs)));
  s->upem = hb_face_get_upem(s->face.get());
  Blob glyf(hb_face_reference_table(s->face.get(), HB_TAG('g', 'l', 'y', 'f')));
  Blob cff(hb_face_reference_table(s->face.get(), HB_TAG('C', 'F', 'F', ' ')));
  Blob cff2(hb_face_reference_table(s->face.get(), HB_TAG('C', 'F', 'F', '2')));
  if (hb_blob_get_length(glyf.get()) > 0) {
    s->cff = false;
  } else if (hb_blob_get_length(cff.get()) > 0) {
    s->cff = true;
  } else if (hb_blob_get_length(cff2.get()) > 0) {
    return std::unexpected(RenderError::font_embed("CFF2 outlines cannot be embedded in PDF 1.7"));
  } else {
    return std::unexpected(RenderError::font_embed("the face has neither TrueType nor CFF outlines"));
  }
  s->font.reset(hb_font_create(s->face.get()));
  hb_font_set_scale(s->font.get(), static_cast<int>(s->upem), static_cast<int>(s->upem));
  hb_ot_metrics_get_position(s->font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &s->ascender);
  hb_ot_metrics_get_position(s->font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &s->descender);
  char name[128];
  unsigned len = sizeof name;
  len = hb_ot_name_get_utf8(s->face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, name);
  s->ps_name = clean_postscript_name(std::string_view(name, std::min<std::size_t>(len, sizeof name - 1)));
  return EmbeddedFont(std::move(s));
}

bool EmbeddedFont::is_cff() const { return s_->cff; }
unsigned EmbeddedFont::glyph_count() const { return s_->glyphs; }
const std::string& EmbeddedFont::postscript_name() const { return s_->ps_name; }

double EmbeddedFont::measure(std::uint32_t glyph) const {
  State& s = *s_;
  if (glyph >= s.glyphs) return s.thousandths(hb_font_get_glyph_h_advance(s.font.get(), glyph));
  if (advances_.empty()) advances_.assign(s.glyphs, std::numeric_limits<double>::quiet_NaN());
  double& w = advances_[glyph];
  if (std::isnan(w)) w = s.thousandths(hb_font_get_glyph_h_advance(s.font.get(), glyph));
  return w;
}

std::span<const double> EmbeddedFont::widths(std::span<const render_walk::Glyph> glyphs) const {
  const std::uint32_t count = s_->glyphs;
  if (count == 0) return {};
  if (advances_.empty()) advances_.assign(count, std::numeric_limits<double>::quiet_NaN());
  // The table has its size from here on: only a glyph not measured yet costs a call.
  const double* known = advances_.data();
  for (const render_walk::Glyph& g : glyphs) {
    const std::uint32_t id = g.id < count ? g.id : 0;
    if (std::isnan(known[id])) measure(id);
  }
  return advances_;
}

std::span<const double> EmbeddedFont::use_across(std::span<const render_walk::Glyph> glyphs, std::string_view text) {
  State& s = *s_;
  const std::uint32_t count = s.glyphs;
  if (advances_.empty()) advances_.assign(count, std::numeric_limits<double>::quiet_NaN());
  const double* known = advances_.data();
  s.make_tables();
  const std::uint8_t* marks = s.marks.data();
  constexpr std::uint8_t kKnown = State::kSeen | State::kText | State::kHorizontal;
  bool all_known = true;
  for (const render_walk::Glyph& g : glyphs) {
    const std::uint32_t id = g.id < count ? g.id : 0;
    all_known &= (marks[id] & kKnown) == kKnown;
    if (std::isnan(known[id])) measure(id);
  }
  if (!all_known) use(glyphs, text, false);
  return advances_;
}

void EmbeddedFont::make_across_tables() {
  if (advances_.empty()) advances_.assign(s_->glyphs, std::numeric_limits<double>::quiet_NaN());
  s_->make_tables();
  across_ = {advances_.data(), s_->marks.data()};
}

bool EmbeddedFont::known_across(std::uint8_t marks) {
  constexpr std::uint8_t kKnown = State::kSeen | State::kText | State::kHorizontal;
  return (marks & kKnown) == kKnown;
}

VerticalMetrics EmbeddedFont::vertical_metrics(std::uint32_t glyph) const {
  hb_position_t ox = 0, oy = 0;
  hb_font_get_glyph_v_origin(s_->font.get(), glyph, &ox, &oy);
  VerticalMetrics m;
  m.advance = s_->thousandths(hb_font_get_glyph_v_advance(s_->font.get(), glyph));
  m.vy = s_->thousandths(oy) + kEmBoxCornerY;
  // Half the width as /W gives it where that is what the face says, so that the glyph
  // lands where the width alone would put it.
  double w = width(glyph), vx = s_->thousandths(ox);
  m.vx = (std::abs(vx - w / 2) < 0.002 ? w / 2 : vx) + kEmBoxCornerX;
  return m;
}

void EmbeddedFont::use(std::uint32_t glyph, std::string_view text, bool vertical) {
  State& s = *s_;
  if (glyph >= s.glyphs) glyph = 0;  // a glyph the face lacks shows as .notdef
  s.make_tables();
  std::uint32_t& at = s.slot[glyph];
  if (at == kUnused) {
    at = static_cast<std::uint32_t>(s.used.size());
    State::Use fresh;
    fresh.glyph = glyph;
    s.used.push_back(std::move(fresh));
  }
  State::Use& u = s.used[at];
  if (!u.text_set && !text.empty()) {
    u.text = std::string(text);
    u.text_set = true;
  }
  (vertical ? u.vertical : u.horizontal) = true;
  (vertical ? s.any_vertical : s.any_horizontal) = true;
  s.marks[glyph] |= static_cast<std::uint8_t>(State::kSeen | (u.text_set ? State::kText : 0) |
                                              (vertical ? State::kVertical : State::kHorizontal));
}

void EmbeddedFont::use(std::span<const render_walk::Glyph> glyphs, std::string_view text, bool vertical) {
  s_->make_tables();
  const State& s = *s_;
  const std::uint8_t direction = vertical ? State::kVertical : State::kHorizontal;
  // Only what the glyph does not have yet goes the long way.
  auto record = [&](std::uint32_t glyph, std::string_view t) {
    const std::uint8_t want = State::kSeen | direction | (t.empty() ? 0 : State::kText);
    if ((s.marks[glyph < s.glyphs ? glyph : 0] & want) != want) use(glyph, t, vertical);
  };
  // A run whose every glyph has its text and this direction already records nothing,
  // whatever its clusters: so it is for most runs of a document.
  const std::uint8_t known = State::kSeen | State::kText | direction;
  bool all_known = true;
  for (const render_walk::Glyph& g : glyphs) all_known &= (s.marks[g.id < s.glyphs ? g.id : 0] & known) == known;
  if (all_known) return;
  const auto text_size = static_cast<std::uint32_t>(text.size());
  auto start = [&](std::size_t i) { return std::min(glyphs[i].cluster, text_size); };
  const std::size_t n = glyphs.size();
  bool ascending = true;
  for (std::size_t i = 1; i < n && ascending; ++i) ascending = start(i - 1) <= start(i);
  if (ascending) {
    // Clusters in text order, as every left-to-right run has them: the glyphs of a cluster
    // stand together, and the next larger start ends it.
    for (std::size_t i = 0; i < n;) {
      const std::uint32_t from = start(i);
      std::size_t next = i + 1;
      while (next < n && start(next) == from) ++next;
      const std::uint32_t to = next < n ? start(next) : text_size;
      record(glyphs[i].id, std::string_view(text.data() + from, to - from));
      for (std::size_t k = i + 1; k < next; ++k) record(glyphs[k].id, {});
      i = next;
    }
  } else {
    std::vector<std::uint32_t> sorted;
    for (std::size_t i = 0; i < n; ++i) sorted.push_back(start(i));
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<bool> given(sorted.size(), false);
    for (std::size_t i = 0; i < n; ++i) {
      auto k = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), start(i)) - sorted.begin());
      std::string_view t;
      if (!given[k]) {
        given[k] = true;
        std::uint32_t end = k + 1 < sorted.size() ? sorted[k + 1] : text_size;
        t = text.substr(start(i), end - start(i));
      }
      record(glyphs[i].id, t);
    }
  }
}

bool EmbeddedFont::used_horizontally() const { return s_->any_horizontal; }
bool EmbeddedFont::used_vertically() const { return s_->any_vertical; }

std::optional<std::string_view> EmbeddedFont::text_of(std::uint32_t glyph) const {
  const State& s = *s_;
  if (glyph >= s.glyphs) glyph = 0;
  if (s.marks.empty() || !(s.marks[glyph] & State::kText)) return std::nullopt;
  return s.used[s.slot[glyph]].text;
}

std::int64_t EmbeddedFont::ascent() const { return s_->whole(s_->ascender); }
std::int64_t EmbeddedFont::descent() const { return s_->whole(s_->descender); }

std::string EmbeddedFont::subset_tag() const {
  std::string input = s_->ps_name;
  input += '\0';
  for (const State::Use* u : s_->by_glyph()) {
    input += static_cast<char>(u->glyph >> 8);
    input += static_cast<char>(u->glyph & 0xFF);
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(input.data(), input.size(), md, &n, EVP_sha256(), nullptr);
  std::string tag;
  for (int i = 0; i < 6; ++i) tag += static_cast<char>('A' + md[i] % 26);
  return tag;
}

std::uint16_t EmbeddedFont::cid(std::uint32_t glyph) const { return glyph < s_->cids.size() ? s_->cids[glyph] : 0; }
std::span<const std::uint16_t> EmbeddedFont::cids() const { return s_->cids; }

namespace {

// The /W array's items: runs of consecutive CIDs whose width differs from `dw`.
void width_runs(pdf::Array& a, const std::vector<std::pair<std::uint16_t, double>>& widths, double dw) {
  std::size_t i = 0;
  while (i < widths.size()) {
    if (widths[i].second == dw) {
      ++i;
      continue;
    }
    a.integer(widths[i].first).array([&](pdf::Array& run) {
      std::uint16_t next = widths[i].first;
      while (i < widths.size() && widths[i].first == next && widths[i].second != dw) {
        run.real(widths[i].second, kMetricDecimals);
        ++i;
        ++next;
      }
    });
  }
}

template <class T>
T most_common(const std::vector<T>& values, T fallback) {
  std::map<T, int> counts;
  for (const T& v : values) ++counts[v];
  T best = fallback;
  int best_count = 0;
  for (const auto& [v, c] : counts)
    if (c > best_count) {
      best = v;
      best_count = c;
    }
  return best;
}

// /DW2 and /W2: the vertical metrics of every CID shown down a column.
void vertical_metrics(pdf::Dict& d, const std::vector<std::pair<std::uint16_t, VerticalMetrics>>& verticals) {
  std::vector<std::pair<double, double>> defaults;
  for (const auto& [cid, m] : verticals) defaults.emplace_back(m.vy, m.advance);
  // Named values, not a structured binding: clang (the fuzz build) cannot capture a
  // binding in the lambda below.
  const std::pair<double, double> common = most_common(defaults, std::pair{880.0 + kEmBoxCornerY, -1000.0});
  const double dvy = common.first, dadv = common.second;
  d.array("DW2", [&](pdf::Array& a) { a.real(dvy, kMetricDecimals).real(dadv, kMetricDecimals); });
  // Every glyph shown down a column has an entry, none taking the default vector of half
  // its width; consecutive CIDs share one list. (The range form, one set of metrics for
  // a run of CIDs, is not used: poppler misplaces the glyphs it covers.) The vector's x
  // takes a digit more than a width: it is half of one.
  d.array("W2", [&](pdf::Array& a) {
    std::size_t i = 0;
    while (i < verticals.size()) {
      a.integer(verticals[i].first).array([&](pdf::Array& run) {
        do {
          const VerticalMetrics& m = verticals[i].second;
          run.real(m.advance, kMetricDecimals).real(m.vx, kMetricDecimals + 1).real(m.vy, kMetricDecimals);
          ++i;
        } while (i < verticals.size() && verticals[i].first == verticals[i - 1].first + 1);
      });
    }
  });
}

std::string to_unicode_cmap(const std::vector<std::pair<std::uint16_t, std::string>>& entries) {
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  for (std::size_t i = 0; i < entries.size(); i += kBfcharBlock) {
    std::size_t n = std::min(kBfcharBlock, entries.size() - i);
    out += fmt::format("{} beginbfchar\n", n);
    for (std::size_t j = i; j < i + n; ++j) {
      pdf::Writer line;
      line.hex(std::string{static_cast<char>(entries[j].first >> 8), static_cast<char>(entries[j].first & 0xFF)});
      line.raw(" ").hex(entries[j].second).raw("\n");
      out += line.bytes();
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// The font file: the compressed program, with the length of a TrueType file or the
// subtype of a bare CFF table.
void write_font_file(pdf::File& file, pdf::Ref self, std::string_view flated, std::size_t length, bool cff) {
  file.stream(self, flated, pdf::kFlateDecode, [&](pdf::Dict& d) {
    if (cff)
      d.name("Subtype", "CIDFontType0C");
    else
      d.integer("Length1", static_cast<std::int64_t>(length));
  });
}

void write_descriptor(pdf::File& file, pdf::Ref self, std::string_view name, const Descriptor& m, bool cff,
                      pdf::Ref font_file) {
  file.dict(self, [&](pdf::Dict& d) {
    d.name("Type", "FontDescriptor").name("FontName", name).integer("Flags", 4);
    d.array("FontBBox", [&](pdf::Array& a) {
      for (std::int64_t v : m.bbox) a.integer(v);
    });
    d.integer("ItalicAngle", 0).integer("Ascent", m.ascent).integer("Descent", m.descent);
    d.integer("CapHeight", m.cap_height).integer("StemV", 80).ref(cff ? "FontFile3" : "FontFile2", font_file);
  });
}

void write_cid_font(pdf::File& file, pdf::Ref self, std::string_view name, bool cff, pdf::Ref descriptor,
                    const CidMetrics& m) {
  // /DW is an integer: readers take a real one for the 1000 they assume without it, which
  // would move every glyph of that width. The default is the commonest whole width.
  std::vector<double> whole_widths;
  for (const auto& [cid, w] : m.widths)
    if (w == std::round(w)) whole_widths.push_back(w);
  const double dw = most_common(whole_widths, 1000.0);
  file.dict(self, [&](pdf::Dict& d) {
    d.name("Type", "Font").name("Subtype", cff ? "CIDFontType0" : "CIDFontType2").name("BaseFont", name);
    d.dict("CIDSystemInfo", [](pdf::Dict& i) {
      i.literal("Registry", "Adobe").literal("Ordering", "Identity").integer("Supplement", 0);
    });
    d.ref("FontDescriptor", descriptor).integer("DW", std::llround(dw));
    d.array("W", [&](pdf::Array& a) { width_runs(a, m.widths, dw); });
    if (!m.verticals.empty()) vertical_metrics(d, m.verticals);
    if (!cff) d.name("CIDToGIDMap", "Identity");
  });
}

// The Type 0 font over the CIDFont in one direction (`encoding` Identity-H or -V).
void write_type0(pdf::File& file, pdf::Ref self, std::string_view name, std::string_view encoding,
                 pdf::Ref cid_font, pdf::Ref to_unicode) {
  file.dict(self, [&](pdf::Dict& d) {
    d.name("Type", "Font").name("Subtype", "Type0").name("BaseFont", fmt::format("{}-{}", name, encoding));
    d.name("Encoding", encoding).array("DescendantFonts", [&](pdf::Array& a) { a.ref(cid_font); });
    d.ref("ToUnicode", to_unicode);
  });
}

}  // namespace

// Whether the face's character map is a Unicode one that HarfBuzz reads as it is: one of
// its platform 0 or Windows Unicode (3, 1 / 3, 10) tables, and no Windows symbol (3, 0)
// table, which HarfBuzz would prefer and read with a remapping.
bool plain_unicode_cmap(std::string_view t) {
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(be16(t, at)); };
  if (t.size() < 4) return false;
  const std::size_t records = u16(2);
  if (t.size() < 4 + 8 * records) return false;
  bool unicode = false;
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint16_t platform = u16(4 + 8 * i), encoding = u16(6 + 8 * i);
    if (platform == 3 && encoding == 0) return false;
    unicode |= platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
  }
  return unicode;
}

bool EmbeddedFont::State::unicodes_reaching_used(hb_set_t* unicodes) const {
  // The plan keeps, besides the glyphs, every character the character map gives one of
  // them, and collects the whole map into a table to find them when it is handed glyphs.
  // Handed those characters instead, with no glyphs, it looks up only them and comes to
  // the same glyphs and characters, for a fraction of the work; it can when every glyph
  // shown is some character's (none is a substitution's alone, as a vertical form is).
  if (used.empty()) return false;
  Blob table(hb_face_reference_table(face.get(), HB_TAG('c', 'm', 'a', 'p')));
  const std::string_view cmap = blob_view(table.get());
  if (!plain_unicode_cmap(cmap)) return false;
  std::vector<std::uint8_t> wanted(glyphs, 0);
  for (const Use& u : used) wanted[u.glyph] = 1;
  std::vector<hb_codepoint_t> cps, gids;
  // The characters of the glyphs read from the map's own segments, each confirmed by the
  // look-up the plan makes, are the characters HarfBuzz would find; only a map read
  // otherwise is collected whole and looked up character by character.
  std::vector<MappedChar> mapped;
  bool found = mapped_chars(cmap, glyphs, wanted, kMaxLookedUpCharacters, mapped);
  if (found) {
    cps.resize(mapped.size());
    for (std::size_t i = 0; i < mapped.size(); ++i) cps[i] = mapped[i].unicode;
    gids.resize(cps.size());
    if (!cps.empty() &&
        hb_font_get_nominal_glyphs(font.get(), static_cast<unsigned>(cps.size()), cps.data(), sizeof(hb_codepoint_t),
                                   gids.data(), sizeof(hb_codepoint_t)) != cps.size())
      found = false;
    for (std::size_t i = 0; found && i < mapped.size(); ++i) found = gids[i] == mapped[i].glyph;
  }
  if (!found) {
    std::unique_ptr<hb_set_t, decltype(&hb_set_destroy)> all(hb_set_create(), &hb_set_destroy);
    hb_face_collect_unicodes(face.get(), all.get());
    // A map of more characters than any script needs is planned from the glyphs, as before.
    if (hb_set_get_population(all.get()) > kMaxLookedUpCharacters) return false;
    cps.resize(hb_set_get_population(all.get()));
    cps.resize(hb_set_next_many(all.get(), HB_SET_VALUE_INVALID, cps.data(), static_cast<unsigned>(cps.size())));
    gids.resize(cps.size());
    constexpr unsigned kStride = sizeof(hb_codepoint_t);
    for (std::size_t i = 0; i < cps.size();) {
      // Stops at the first character without a glyph.
      i += hb_font_get_nominal_glyphs(font.get(), static_cast<unsigned>(cps.size() - i), cps.data() + i, kStride,
                                      gids.data() + i, kStride);
      if (i < cps.size()) gids[i++] = 0;
    }
  }
  std::size_t reached = 0;  // of the glyphs wanted
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const hb_codepoint_t g = gids[i];
    if (g == 0 || g >= glyphs || wanted[g] == 0) continue;
    hb_set_add(unicodes, cps[i]);
    if (wanted[g] == 1) wanted[g] = 2, ++reached;
  }
  std::size_t shown = 0;  // glyphs wanted other than .notdef, which the plan always keeps
  for (const Use& u : used) shown += u.glyph != 0 ? 1 : 0;
  // The plan reads the characters one by one only while they are fewer than the face's
  // glyphs.
  if (reached == shown && hb_set_get_population(unicodes) < glyphs) return true;
  hb_set_clear(unicodes);
  return false;
}

std::expected<Subset, RenderError> EmbeddedFont::State::subset() {
  std::unique_ptr<hb_subset_input_t, InputDel> input(hb_subset_input_create_or_fail());
  if (!input) return std::unexpected(RenderError::font_embed("hb-subset could not start"));
  if (!unicodes_reaching_used(hb_subset_input_unicode_set(input.get()))) {
    hb_set_t* glyph_set = hb_subset_input_glyph_set(input.get());
    hb_set_add(glyph_set, 0);
    for (const Use& u : used) hb_set_add(glyph_set, u.glyph);
  }
  hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t tag : kDroppedTables) hb_set_add(drop, tag);
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NO_HINTING |
                                             (options.retain_gids ? HB_SUBSET_FLAGS_RETAIN_GIDS : HB_SUBSET_FLAGS_DEFAULT));
  std::unique_ptr<hb_subset_plan_t, PlanDel> plan(hb_subset_plan_create_or_fail(face.get(), input.get()));
  if (!plan) return std::unexpected(RenderError::font_embed(fmt::format("hb-subset could not plan a subset of {}", ps_name)));
  const hb_map_t* old_to_new = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  Subset out;
  out.face.reset(hb_subset_plan_execute_or_fail(plan.get()));
  if (!out.face) return std::unexpected(RenderError::font_embed(fmt::format("hb-subset failed on {}", ps_name)));
  out.program.reset(cff ? hb_face_reference_table(out.face.get(), HB_TAG('C', 'F', 'F', ' '))
                        : hb_face_reference_blob(out.face.get()));
  if (out.bytes().empty()) return std::unexpected(RenderError::font_embed(fmt::format("the subset of {} is empty", ps_name)));

  // Glyph ids of the subset; a CID-keyed CFF names its glyphs by the CIDs of its charset.
  std::vector<std::uint16_t> charset;
  if (cff) {
    auto charset_cids = cff_glyph_cids(out.bytes());
    if (!charset_cids)
      return std::unexpected(
          RenderError::font_embed(fmt::format("the CFF subset of {} is unreadable: {}", ps_name, charset_cids.error())));
    charset = std::move(*charset_cids);
  }
  cids.assign(glyphs, 0);
  for (const Use& u : used) {
    std::uint32_t gid = options.retain_gids ? u.glyph : hb_map_get(old_to_new, u.glyph);
    if (gid == HB_MAP_VALUE_INVALID || gid >= kMaxGlyphs) gid = 0;
    std::uint32_t cid = charset.empty() ? gid : (gid < charset.size() ? charset[gid] : 0);
    cids[u.glyph] = static_cast<std::uint16_t>(cid);
  }
  return out;
}

CidMetrics EmbeddedFont::State::cid_metrics(const EmbeddedFont& embedded) const {
  CidMetrics m;
  for (const Use* u : by_glyph()) {
    std::uint16_t cid = cids[u->glyph];
    m.widths.emplace_back(cid, embedded.width(u->glyph));
    if (u->vertical) m.verticals.emplace_back(cid, embedded.vertical_metrics(u->glyph));
    if (u->text_set) m.texts.emplace_back(cid, utf16_units(u->text, kMaxGlyphTextUnits));
  }
  // Glyphs that come out under one CID (those the subset lacks, shown as .notdef) keep
  // the first one's entry.
  auto by_cid = [](const auto& a, const auto& b) { return a.first < b.first; };
  auto same_cid = [](const auto& a, const auto& b) { return a.first == b.first; };
  // The subset mostly numbers the glyphs in their order, so the lists mostly stand in CID
  // order already.
  auto in_cid_order = [&](auto& list) {
    if (!std::is_sorted(list.begin(), list.end(), by_cid)) std::stable_sort(list.begin(), list.end(), by_cid);
    list.erase(std::unique(list.begin(), list.end(), same_cid), list.end());
  };
  in_cid_order(m.widths);
  in_cid_order(m.verticals);
  in_cid_order(m.texts);
  return m;
}

// The bounding box from 'head', ascent, descent and cap height from the face's metrics.
Descriptor EmbeddedFont::State::descriptor() const {
  Blob head(hb_face_reference_table(face.get(), HB_TAG('h', 'e', 'a', 'd')));
  std::string_view h = blob_view(head.get());
  hb_position_t cap = 0;
  if (!hb_ot_metrics_get_position(font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap)) cap = ascender;
  Descriptor d;
  for (std::size_t i = 0; i < 4; ++i) d.bbox[i] = whole(be16(h, 36 + 2 * i));
  d.ascent = whole(ascender);
  d.descent = whole(descender);
  d.cap_height = whole(cap);
  return d;
}

std::expected<WrittenFont, RenderError> EmbeddedFont::write(pdf::File& file) {
  FontCompressors compressors;
  return write(file, compressors);
}

std::expected<WrittenFont, RenderError> EmbeddedFont::write(pdf::File& file, FontCompressors& compressors) {
  State& s = *s_;
  auto subset = s.subset();
  if (!subset) return std::unexpected(subset.error());
  std::string& program = compressors.program_data;
  if (auto done = compressors.programs.flate(subset->bytes(), program); !done)
    return std::unexpected(RenderError::write(done.error()));
  const CidMetrics metrics = s.cid_metrics(*this);
  std::string& cmap = compressors.map_data;
  if (auto done = compressors.maps().flate(to_unicode_cmap(metrics.texts), cmap); !done)
    return std::unexpected(RenderError::write(done.error()));
  const std::string name = subset_tag() + "+" + s.ps_name;

  const pdf::Ref font_file = file.take(), descriptor = file.take(), cid_font = file.take(), to_unicode = file.take();
  WrittenFont written;
  if (s.any_horizontal) written.horizontal = file.take();
  if (s.any_vertical) written.vertical = file.take();
  write_font_file(file, font_file, program, subset->bytes().size(), s.cff);
  write_descriptor(file, descriptor, name, s.descriptor(), s.cff, font_file);
  write_cid_font(file, cid_font, name, s.cff, descriptor, metrics);
  file.stream(to_unicode, cmap, pdf::kFlateDecode);
  if (written.horizontal) write_type0(file, written.horizontal, name, "Identity-H", cid_font, to_unicode);
  if (written.vertical) write_type0(file, written.vertical, name, "Identity-V", cid_font, to_unicode);
  return written;
}

}  // namespace tavorin::render_pdf
