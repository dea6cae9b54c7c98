// The context of one layout call. Nearly every layout operation is one of its methods;
// it holds the read-only inputs, the diagnostics, the item path of the item being laid
// out, the current style and data scope, the marks waiting for their anchors and the
// findings already reported once. One context per call, used by one thread; nothing in
// it outlives the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/catalog/catalog.h"
#include "tavorin/core/model/template.h"
#include "tavorin/diagnostics/diagnostic.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/formatter/format/value.h"
#include "tavorin/formatter/lang/pack.h"
#include "tavorin/image/store.h"
#include "tavorin/layout/boxes/placed.h"
#include "tavorin/layout/engine/anchor.h"
#include "tavorin/layout/engine/atom.h"
#include "tavorin/layout/engine/decoration.h"
#include "tavorin/layout/engine/visibility.h"
#include "tavorin/layout/font/missing.h"
#include "tavorin/layout/font/shape.h"
#include "tavorin/layout/font/store.h"
#include "tavorin/layout/style/computed.h"
#include "tavorin/layout/tree/tree.h"
#include "tavorin/layout_box/basis.h"
#include "tavorin/layout_box/resolved.h"

namespace tavorin::layout::engine {

namespace flow {
class FlowLayouter;
}

namespace model = core::model;
using core::catalog::Catalog;
using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;
using diagnostics::Diagnostics;
using font::FontStore;
using font::ResolvedChain;
using formatter::lang::LangPack;
using image::store::AssetStore;
using layout_box::Basis;
using layout_box::Edges;
using style::ComputedStyle;
using tree::Rgb;
using visibility::Presence;
using visibility::Visibility;

// Starting value of the reflow budget of every layout call.
inline constexpr std::uint32_t kReflowBudget = 10'000;
// Style names an item may list that the cascade looks at.
inline constexpr std::size_t kMaxStyleNames = 16;
// Caps of font sizes and line heights; a larger value falls back to the default.
inline constexpr double kMaxFontSize = 1000;
inline constexpr double kMaxLineHeight = 1000;
// Quoted colour texts and family names are cut to this many characters.
inline constexpr std::size_t kEchoShort = 32;

// The data scope of the current repeat element, table row or list entry.
struct Scope {
  std::string name;        // how diagnostics name the scope (the list's data key)
  std::string array_path;  // the catalog array path of its rows
  std::shared_ptr<const json::Value> element;
  std::uint64_t index = 0;  // from 0
};

// What `text_atom` leaves for the flow when it cuts a block across pages: the block's
// frame paint and the space above its first line and below its last.
struct PendingFrame {
  std::optional<DecorationPaint> paint;
  double lead = 0;
  double tail = 0;
};

// The ruby readings of a text block with the line (or column) index each belongs to, so
// that a page fragment of the block carries the readings of its own lines.
struct RubyCarry {
  std::vector<std::size_t> lines;          // one per reading, in emission order
  std::vector<tree::TextBlock> readings;

  // Copies of the readings whose line lies in [first, last).
  std::vector<tree::TextBlock> for_lines(std::size_t first, std::size_t last) const;
};

// Copies of the text blocks that follow the first text block among `items`: the ruby
// readings of a text atom.
std::vector<tree::TextBlock> ruby_readings(const std::vector<tree::LayoutItem>& items);

// A horizontal block of plain text laid out in a rectangle.
struct TextBlockOut {
  std::vector<tree::LayoutItem> items;
  boxes::TextMetrics metrics;
  double content_height = 0;  // the lines' total height
};

struct Inputs {
  const model::Template& tpl;
  const json::Value& params;
  const LangPack& pack;
  const FontStore& fonts;
  const Catalog* catalog = nullptr;
  const AssetStore* assets = nullptr;
};

class Ctx {
 public:
  explicit Ctx(const Inputs& in);

  // The read-only inputs.
  const model::Template& tpl;
  const json::Value& params;
  const LangPack& pack;
  const FontStore& fonts;
  const Catalog* catalog;
  const AssetStore* assets;
  formatter::format::TemplateFormats formats;

  Diagnostics diags;
  std::vector<std::string> path;               // item path segments, joined with "."
  std::vector<anchor::PendingAnchor> pending;  // in queue order
  ComputedStyle style;                         // the style children inherit
  std::optional<Scope> scope;
  std::set<std::string, std::less<>> reported_families;
  std::set<std::string, std::less<>> reported_once;  // "code:path" of findings reported once
  std::set<std::string, std::less<>> reported_format;  // "code:key" of formatting warnings
  // Exchanged with `text_atom` while the flow cuts a text block across pages.
  bool split_mode = false;
  std::vector<std::size_t> ruby_lines;
  std::optional<PendingFrame> pending_frame;
  std::uint32_t reflow_budget = kReflowBudget;
  bool reflow_exhausted = false;
  Edges margins{};  // the page margins, top, right, bottom, left

  // The texts placed boxes name, and the face chains text blocks use.
  boxes::Texts texts;
  std::vector<tree::FaceChain> chains;
  // The characters no face drew, by primary face, with the path of the first item that
  // missed one of each face; reported once per face when the layout ends.
  font::MissingGlyphs missing_glyphs;
  std::vector<std::string> missing_glyph_paths;

  // --- Item path --------------------------------------------------------------------
  void push_segment(std::string segment) { path.push_back(std::move(segment)); }
  void push_item(std::size_t index);  // "items[{index}]"
  // Gives the current path to every diagnostic from `start` on without one, then pops
  // the last segment.
  void leave_item(std::size_t start);
  std::string joined_path() const;
  TextId path_id() { return texts.intern(joined_path()); }
  TextId name_id(const std::optional<std::string>& id) { return id ? texts.intern(*id) : boxes::kNoText; }
  void report(Diagnostic d) { diags.push(std::move(d)); }

  // --- Body flow and the absolute body -------------------------------------------------
  // The body's items stacked into pages; at least one page.
  std::vector<PageBuild> layout_flow(const model::FlowBody& body, const Basis& page_region);
  void place_absolute_item(const model::Item& item, const Basis& region, PageBuild& page);
  void emit_placed(PageBuild& page, Atom atom, double dy, double region_x, double region_width);

  // --- Visibility -------------------------------------------------------------------
  Visibility visibility_at(const model::Item& item, std::size_t index);
  Presence eval_presence(std::string_view key, const json::Value* equals, bool document);

  // --- Styles -----------------------------------------------------------------------
  ComputedStyle resolve_style(const std::vector<std::string>& names, const core::style::Style& inline_style);
  ResolvedChain resolved_chain(const ComputedStyle& s);
  double sane_font_size(double value);
  double sane_line_height(double value);
  Rgb color_or_black(const std::optional<std::string>& text);
  std::optional<Rgb> background_fill(const std::optional<std::string>& text);
  Edges resolve_page_margin(double page_width, double page_height);
  // The index of a face chain in the document's table.
  tree::ChainId chain_id(const ResolvedChain& chain);

  // --- Paint ------------------------------------------------------------------------
  std::optional<DecorationPaint> decoration_paint(const ComputedStyle& s, double x, double w, double h);
  ShapePaint shape_paint(const std::vector<std::string>& names, const core::style::Style& inline_style,
                         std::string_view label);
  // Whether the inline style or one of the first 16 listed styles that exist sets the
  // key that `sets` tests.
  template <class F>
  bool authored(const std::vector<std::string>& names, const core::style::Style& inline_style, F&& sets) const {
    if (sets(inline_style)) return true;
    for (std::size_t i = 0; i < names.size() && i < kMaxStyleNames; ++i) {
      auto it = tpl.styles.find(names[i]);
      if (it != tpl.styles.end() && sets(it->second)) return true;
    }
    return false;
  }

  // --- Anchored marks ---------------------------------------------------------------
  Atom defer(anchor::PendingKind kind, const std::optional<std::string>& id);
  void drain_anchors(std::vector<PageBuild>& pages, const Basis& region, double top_margin);

  // --- Links and document metadata ---------------------------------------------------
  std::optional<std::string> resolve_link(const std::optional<model::Link>& link, const model::Bindings& bindings);
  tree::DocumentMetadata document_metadata();

  // --- Leaf atoms -------------------------------------------------------------------
  std::optional<Atom> rect_atom(const model::RectItem& item, const Basis& region);
  Atom line_atom(const model::LineItem& item, const Basis& region);
  std::optional<Atom> image_atom_keyed(const model::ImageItem& item, const Basis& region,
                                       const std::optional<std::string>& key);

  // --- QR codes and lists -------------------------------------------------------------
  // A `qr_code` item: its symbol centred in the content box over the box's paint; none
  // (reported) without a size or content.
  std::optional<Atom> qr_atom(const model::QrCodeItem& item, const Basis& region);
  // The symbol of `content` with its quiet zone in the square of `side` points whose
  // top-left corner is (x, y), appended to `items`.
  void qr_modules(std::string_view content, model::EcLevel level, std::vector<tree::LayoutItem>& items, double x,
                  double y, double side);
  // A `list` item: one line (one column in vertical writing) per array element, with an
  // overflow line for those that do not fit; none when the array cannot be read.
  std::optional<Atom> list_atom(const model::ListItem& item, const Basis& region);
  // The text of one entry: the element itself, or the item's `text` interpolated in the
  // element's scope.
  std::string entry_text(const model::ListItem& item, const json::Value& element, const std::string& scope_name,
                         const std::string& array_path, std::uint64_t index);

  // --- Header and footer bands -----------------------------------------------------------
  // The page a band is laid out for: its number from 1 and the document's page count.
  struct BandPage {
    std::size_t number = 1;
    std::size_t count = 1;
  };
  // Each item of the list at its own box on the page, after every item's visibility is
  // known: blank items keep their placed boxes (flagged) and draw nothing. Without a band
  // page the items are those of an absolute body; with one, those of a band.
  void place_items(const std::vector<model::Item>& items, const Basis& region, PageBuild& page,
                   const std::optional<BandPage>& band);
  // The band's items on one page (numbered from 1 of `page_count`); empty on the pages
  // its repeat rule leaves out.
  PageBuild layout_band(const model::Band& band, std::string_view prefix, std::size_t page_number,
                        std::size_t page_count, const Basis& page_region);

  // --- Text -------------------------------------------------------------------------
  // A letter spacing within ±1000 points; anything else is 0 with `invalid_letter_spacing`.
  double sane_letter_spacing(double value);
  // The characters of each primary face that no face drew, one `missing_glyph` per face.
  void report_missing_glyphs();
  // A text item in a flow body: placed whole, or cut into page fragments of whole lines
  // when it is taller than the flow region and its box sets no height.
  void flow_text(flow::FlowLayouter& fl, const model::TextItem& item, const Basis& region);
  // Places the text atom as fragments of whole lines, page by page, each framed by
  // `frame` as a box of its own and carrying the readings of its lines.
  void place_fragments(flow::FlowLayouter& fl, Atom atom, const PendingFrame& frame, const RubyCarry& carry,
                       const Basis& region);
  // A text item with its style, box, content and link. In split mode it leaves its
  // frame in `pending_frame` instead of drawing it.
  std::optional<Atom> text_atom(const model::TextItem& item, const Basis& region);
  // A horizontal plain text block in the rectangle (x, 0, width, height) within the
  // paddings, with the style's alignment; `definite` when the height is the box's own.
  TextBlockOut text_block(std::string_view text, const ComputedStyle& s, double x, double width, double height,
                          const Edges& padding, bool definite);
  // The `data` binding's formatted value, else `text` with its placeholders replaced;
  // none when neither is given.
  std::optional<std::string> resolve_content(const std::optional<std::string>& text, const model::Binding* data,
                                             const model::Bindings& bindings);
  // The text of one bound value, looked up in `element` (when given and not asked for
  // the document) before the root params.
  std::string resolve_binding(std::string_view key, const std::optional<std::string>& format,
                              const std::optional<std::string>& placeholder,
                              std::optional<model::BindingScope> binding_scope, const json::Value* element,
                              std::string_view scope_name);
  // The shaping state that measuring text reuses within the call.
  font::ShapingContext& shaping();

 private:
  // What the two writing directions of a list share once its array and style are read.
  struct ListFrame;
  Atom horizontal_list_atom(const model::ListItem& item, ListFrame& f);
  Atom vertical_list_atom(const model::ListItem& item, ListFrame& f);
  // The page number and count written into a `page_number` item's format, set as text.
  Atom page_number_atom(const model::PageNumberItem& item, std::size_t page_number, std::size_t page_count,
                        const Basis& page_region);

  struct Landing {
    std::optional<std::size_t> page;
    double x = 0, y = 0;
  };
  struct Resolved {
    std::size_t page = 0;
    std::vector<tree::LayoutItem> items;
    PlacedBox box;
  };
  std::optional<Resolved> resolve_line(const anchor::PendingAnchor& p, const anchor::PendingLine& line,
                                       const anchor::TargetIndex& index, const Basis& region, double top_margin);
  std::optional<Resolved> resolve_ellipse(const anchor::PendingAnchor& p, const anchor::PendingEllipse& e,
                                          const anchor::TargetIndex& index);
  std::optional<Landing> land(const core::geometry::PointSpec& end, const anchor::PendingAnchor& p,
                              const anchor::TargetIndex& index, const Basis& region, double top_margin);
  const PlacedBox* find_target(const std::string& id, const anchor::PendingAnchor& p,
                               const anchor::TargetIndex& index, std::size_t& page);
  void anchor_fault(DiagnosticCode code, const anchor::PendingAnchor& p, std::string_view target);
  float checked_opacity(double value);
  std::optional<std::string> meta_value(std::string_view key, const std::optional<std::string>& text,
                                        bool language, bool& invalid);
  std::vector<std::string> meta_list(std::string_view key, const std::vector<std::string>& entries);

  std::map<tree::FaceChain, tree::ChainId> chain_index_;
  std::unique_ptr<font::ShapingContext> shaping_;

  friend class TextSetter;
};

}  // namespace tavorin::layout::engine
