// The context of one layout call. Nearly every layout operation is one of its methods;
// it holds the read-only inputs, the diagnostics, the item path of the item being laid
// out, the current style and data scope, the marks waiting for their anchors and the
// findings already reported once. One context per call, used by one thread; nothing in
// it outlives the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/anchor.h"
#include "engine/atom.h"
#include "engine/cell.h"
#include "engine/char_grid.h"
#include "engine/container.h"
#include "engine/decoration.h"
#include "engine/flex.h"
#include "engine/qr.h"
#include "engine/table/cell_texts.h"
#include "engine/visibility.h"
#include "names.h"
#include "style/computed.h"
#include "tavorin/box_math/basis.h"
#include "tavorin/box_math/grid/tracks.h"
#include "tavorin/box_math/resolved.h"
#include "tavorin/core/catalog/catalog.h"
#include "tavorin/core/model/template.h"
#include "tavorin/diagnostics/diagnostic.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/document/boxes/placed.h"
#include "tavorin/document/tree/tree.h"
#include "tavorin/formatter/format/value.h"
#include "tavorin/formatter/lang/pack.h"
#include "tavorin/image/store.h"
#include "tavorin/layout/engine/assemble.h"
#include "tavorin/text/font/missing.h"
#include "tavorin/text/font/shape.h"
#include "tavorin/text/font/store.h"

namespace tavorin::layout::engine {

namespace flow {
class FlowLayouter;
}
namespace table {
struct Cell;
struct GridBorder;
struct RowGeometry;
struct RowStyle;
struct RowMemo;
struct TableFrame;
}  // namespace table

namespace model = core::model;
using box_math::Basis;
using box_math::Edges;
using core::catalog::Catalog;
using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;
using diagnostics::Diagnostics;
using font::FontStore;
using font::ResolvedChain;
using formatter::lang::LangPack;
using image::store::AssetStore;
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

// How many formatted numbers a `BindingMemo` keeps before it forgets them all.
inline constexpr std::size_t kKeptNumbers = 1024;
// A `BindingMemo` keeps numbers after its first this many look-ups only while at least
// one in `kNumberHitShare` of them found one.
inline constexpr std::uint32_t kNumberTrial = 256;
inline constexpr std::uint32_t kNumberHitShare = 8;

// What one binding read in every element of an array (a table column's) keeps from one
// element to the next: the catalog field its key names among the elements' fields,
// looked up once, and the text of each number it formatted without a finding, by the
// number's kind and bits (the same number formats the same way within a call).
struct BindingMemo {
  struct Hash {
    std::size_t operator()(const std::pair<std::size_t, std::uint64_t>& n) const {
      return std::hash<std::uint64_t>{}(n.second * 0x9E3779B97F4A7C15ull + n.first);
    }
  };
  bool field_found = false;
  const core::catalog::FieldSpec* field = nullptr;
  std::unordered_map<std::pair<std::size_t, std::uint64_t>, std::string, Hash> numbers;
  // How many numbers were looked up, and found: a column whose numbers hardly repeat (a
  // running number, amounts) stops keeping them once its first look-ups show it.
  std::uint32_t probes = 0, hits = 0;
  bool worth_keeping() const { return probes < kNumberTrial || hits * kNumberHitShare >= probes; }
};

// The ring a text item's `mark` draws around its glyphs, `padding` points away from them
// on every side.
struct TextMarkPaint {
  ShapePaint paint;
  double padding = 0;
};

// The ring of a text mark around the glyphs of a text box (its outer rectangle when it
// has no lines).
LayoutItem text_mark_ring(const TextMarkPaint& mark, const PlacedBox& box);

// What `text_atom` hands back for the flow when it cuts a block across pages: the block's
// frame paint, the space above its first line and below its last, and the paint of its
// mark, which each fragment draws around its own lines.
struct PendingFrame {
  std::optional<DecorationPaint> paint;
  double lead = 0;
  double tail = 0;
  std::optional<TextMarkPaint> mark;
};

// How `text_atom` leaves a text block: drawn whole with its frame, or split, for the flow
// to cut across pages, its frame left out of the atom and handed back.
enum class TextMode { Whole, Split };

// The ruby readings of a text block with the line (or column) index each belongs to, so
// that a page fragment of the block carries the readings of its own lines.
struct RubyCarry {
  std::vector<std::size_t> lines;          // one per reading, in emission order
  std::vector<tree::TextBlock> readings;

  // Copies of the readings whose line lies in [first, last).
  std::vector<tree::TextBlock> for_lines(std::size_t first, std::size_t last) const;
};

// What `text_atom` made of a text item: its atom (none when the item has no content); in
// split mode the frame the flow draws around each fragment; and the line (or column) of
// each ruby reading among the atom's items, in emission order.
struct TextAtom {
  std::optional<Atom> atom;
  std::optional<PendingFrame> frame;
  std::vector<std::size_t> ruby_lines;
};

// What the flow keeps of a vertical block it cuts into column fragments.
struct VerticalFragments {
  RubyCarry carry;
  std::optional<DecorationPaint> paint;  // the block's frame, drawn around each fragment
  std::optional<TextMarkPaint> mark;     // the item's mark, ringing each fragment's columns
  PlacedBox placed;                      // the block's placed box
  double height = 0;                     // the block's, margins included
  double content_x = 0;                  // the content box's left edge
  double content_width = 0;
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

// The asset drawn into the box (x, y, w, h) by the fit, centred in it; clipped to the box
// when it is an SVG or passes the box.
LayoutItem fitted_image(const image::store::Asset& asset, std::string key, std::string link, model::ImageFit fit,
                        double x, double y, double w, double h, float opacity);

// Sets a field of the context for as long as it lives, then puts the outer value back.
template <class T>
class [[nodiscard]] Restore {
 public:
  Restore(T& slot, T value) : slot_(slot), outer_(std::exchange(slot, std::move(value))) {}
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;
  ~Restore() { slot_ = std::move(outer_); }

 private:
  T& slot_;
  T outer_;
};

class Ctx {
 public:
  explicit Ctx(const Inputs& in);

  // The read-only inputs.
  const model::Template& tpl;
  const json::Value& params;
  const LangPack& pack;
  const FontStore& fonts;
  const Catalog* const catalog;
  const AssetStore* const assets;
  const formatter::format::TemplateFormats formats;

  // The findings of the call, which the box resolvers and the flow are handed to report
  // into as well.
  Diagnostics diags;
  // Whether `key` is met for the first time among those of its kind; it is recorded, and
  // a trial forgets what it recorded.
  bool first_time(Once kind, std::string_view key);
  // The anchored marks waiting for their targets, in queue order.
  const std::vector<anchor::PendingAnchor>& pending() const { return pending_; }
  // Whether a text that fits its width is set as one line without looking for breaks,
  // and table cells reuse the lines of an earlier cell's same text; false only in tests,
  // which show that the document is the same.
  const bool text_shortcuts;

  // The style children inherit, and the data scope of the current repeat element, table
  // row or list entry; each set for a while by a guard that puts the outer one back.
  const ComputedStyle& style() const { return style_; }
  const std::optional<Scope>& scope() const { return scope_; }
  Restore<ComputedStyle> with_style(ComputedStyle s) { return {style_, std::move(s)}; }
  Restore<std::optional<Scope>> with_scope(std::optional<Scope> s) { return {scope_, std::move(s)}; }

  // The page margins, top, right, bottom, left, resolved for the page and kept for the
  // items that reach into them.
  const Edges& resolve_margins(double page_width, double page_height);
  const Edges& margins() const { return margins_; }
  // The texts placed boxes name, and the face chains text blocks use; taken out when the
  // layout ends.
  const boxes::Texts& texts() const { return texts_; }
  const std::vector<tree::FaceChain>& chains() const { return chains_; }
  boxes::Texts take_texts() { return std::move(texts_); }
  std::vector<tree::FaceChain> take_chains() { return std::move(chains_); }

  // --- Item path --------------------------------------------------------------------
  // The segments of the current item's path, joined with ".".
  const std::vector<std::string>& path() const { return path_; }
  void push_segment(std::string segment) { path_.push_back(std::move(segment)); }
  void push_item(std::size_t index);  // "items[{index}]"
  // Gives the current path to every diagnostic from `start` on without one, then pops
  // the last segment.
  void leave_item(std::size_t start);
  std::string joined_path() const;
  TextId path_id();
  TextId name_id(const std::optional<std::string>& id) { return id ? texts_.intern(*id) : boxes::kNoText; }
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
  // The same chain, kept for the rest of the call by family, weight and slant (a chain is
  // found from those alone); past the number kept, resolved into `spare` instead.
  const ResolvedChain& style_chain(const ComputedStyle& s, ResolvedChain& spare);
  double sane_font_size(double value);
  double sane_line_height(double value);
  Rgb color_or_black(const std::optional<std::string>& text);
  std::optional<Rgb> background_fill(const std::optional<std::string>& text);
  Edges resolve_page_margin(double page_width, double page_height);
  // The index of a face chain in the document's table.
  tree::ChainId chain_id(const ResolvedChain& chain);

  // --- Paint ------------------------------------------------------------------------
  std::optional<DecorationPaint> decoration_paint(const ComputedStyle& s, double x, double w, double h);
  // The same, also giving the corner radii of a uniform border (0 for a per-side one),
  // which a clipping box uses even when it draws nothing.
  std::optional<DecorationPaint> decoration_paint(const ComputedStyle& s, double x, double w, double h, double& rx,
                                                  double& ry);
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
  // Takes a placement of `asset` from the SVG command budget (rasters cost nothing, nor
  // does a placement in a trial, which is never drawn); false (and the budget spent) when
  // its paths do not fit.
  bool take_svg_placement(const image::store::Asset& asset);

  // --- QR codes and lists -------------------------------------------------------------
  // A `qr_code` item: its symbol centred in the content box over the box's paint; none
  // (reported) without a size or content.
  std::optional<Atom> qr_atom(const model::QrCodeItem& item, const Basis& region);
  // The symbol of `content` with its quiet zone in the square of `side` points whose
  // top-left corner is (x, y), appended to `items`; nothing once the QR module budget is
  // spent.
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
  void place_items(const model::Items& items, const Basis& region, PageBuild& page,
                   const std::optional<BandPage>& band);
  // The band's items on one page (numbered from 1 of `page_count`); empty on the pages
  // its repeat rule leaves out.
  PageBuild layout_band(const model::Band& band, std::string_view prefix, std::size_t page_number,
                        std::size_t page_count, const Basis& page_region);

  // --- Form marks -------------------------------------------------------------------
  std::optional<Atom> checkbox_atom(const model::CheckboxItem& item, const Basis& region);
  // Empty (no box, no height) when the ellipse waits for its anchor.
  std::optional<Atom> ellipse_atom(const model::EllipseItem& item, const Basis& region);
  // The mark's atom: its items, one placed box at the current path and its margins.
  Atom finish_mark(const std::optional<std::string>& id, ResolvedBox box, double w, double h,
                   std::vector<tree::LayoutItem> items);
  // The side of a checkbox without a size: the primary face's cap height at the current
  // style's size when it is at most 1.2 em, else 0.72 em.
  double inherited_cap_square();
  bool mark_drawn(const model::MarkBinding& binding);
  // The paint of a text item's mark; none when its condition does not hold (no paint is
  // computed then).
  std::optional<TextMarkPaint> text_mark(const model::TextMark& mark, const Basis& region);

  // --- Containers and the children of a box ------------------------------------------
  // `depth` is 1 for a container of a flow, band or absolute body, one more per nesting.
  std::optional<Atom> container_atom(const model::ContainerItem& item, const Basis& region, std::size_t depth);
  // The children laid out in the content region of a box: flex row or column, or grid;
  // `clip` silences the horizontal overflow warnings.
  CellFill layout_box_children(const model::Items& items, const Basis& region,
                               const core::geometry::OptBox& box, std::size_t depth, bool clip);
  std::optional<Atom> flex_child_atom(flex::FlexKind kind, const model::Item& item, const Basis& region,
                                      std::size_t depth);
  // The atom and the y it sits at below the content top.
  std::optional<std::pair<Atom, double>> absolute_child_atom(const model::Item& item, const Basis& region,
                                                             std::size_t depth);

  // --- Intrinsic measuring, trials and cell slots -------------------------------------
  // The width a flow child's content asks for, when its kind has one.
  std::optional<double> measure_kind(flex::FlexKind kind, const model::Item& item, const Basis& region,
                                     std::size_t depth);
  Measured begin_measure();
  void end_measure(Measured snapshot);
  // Takes `k` re-laid children from the reflow budget; false (and the budget spent) when
  // it holds fewer.
  bool take_reflow(std::size_t k);
  std::uint32_t reflow_left() const { return reflow_budget_; }
  // A mark of its own for a text block that is set once and copied (`TextBlock::set_as`);
  // 0, no mark, once the marks run out.
  std::uint32_t block_mark() { return set_as_ == std::numeric_limits<std::uint32_t>::max() ? 0 : ++set_as_; }
  bool reflow_exhausted() const { return reflow_exhausted_; }
  CellFill layout_cell_slot(const model::ContainerItem& cell, const CellSlot& slot, std::optional<Scope> data);

  // --- Repeats and repeat flows -------------------------------------------------------
  // Copies of the elements of the params array at `key` (looked up from the root); none,
  // reported, when the key is missing or holds no array. `what` names the item kind.
  std::optional<json::Array> array_elements(std::string_view key, std::string_view what);
  // A `repeat` in a flow body: its cell on a grid of equal cells over pages of its own.
  void layout_repeat(const model::RepeatItem& item, const Basis& region, flow::FlowLayouter& fl);
  // A `repeat_flow` in a flow body: its item placed once per element down the flow.
  void layout_repeat_flow(const model::RepeatFlowItem& item, const Basis& region, flow::FlowLayouter& fl);

  // --- Grid tracks --------------------------------------------------------------------
  // The count within 1..=64, reporting a count outside it.
  std::size_t clamped_tracks(std::uint64_t count, std::string_view axis);
  // Makes the `fr` rows definite with their shares of what the other rows leave; without
  // a definite height they stay auto.
  void distribute_fr_rows(std::vector<std::optional<double>>& rows, std::span<const box_math::grid::FrTrack> fr,
                          bool definite, double height, double known, double row_gap);

  // --- Text -------------------------------------------------------------------------
  // A letter spacing within ±1000 points; anything else is 0 with `invalid_letter_spacing`.
  double sane_letter_spacing(double value);
  // Records the characters that no face drew, with the current path for a face that
  // missed none before.
  void note_missing_glyphs(const font::MissingGlyphs& found);
  // The characters of each primary face that no face drew, one `missing_glyph` per face.
  void report_missing_glyphs();
  // A budget of the call, spent alike by each of its kind: once an amount did not fit,
  // the budget is spent, every later taking fails, and the path of the item that met the
  // limit is kept for the one error the layout ends with.
  struct Budget {
    explicit Budget(std::uint64_t limit) : limit(limit), left(limit) {}
    std::uint64_t limit;
    std::uint64_t left;
    std::optional<std::string> exhausted_at;
    bool spent() const { return exhausted_at.has_value(); }
  };
  const Budget& expanded_text_budget() const { return expanded_text_; }
  const Budget& svg_command_budget() const { return svg_commands_; }
  const Budget& qr_module_budget() const { return qr_modules_; }
  // A text item in a flow body: placed whole, or cut into page fragments of whole lines
  // when it is taller than the flow region and its box sets no height.
  void flow_text(flow::FlowLayouter& fl, const model::TextItem& item, const Basis& region);
  // Places the text atom as fragments of whole lines, page by page, each framed by
  // `frame` as a box of its own and carrying the readings of its lines.
  void place_fragments(flow::FlowLayouter& fl, Atom atom, const PendingFrame& frame, const RubyCarry& carry,
                       const Basis& region);
  // A text item with its style, box, content and link. In split mode its frame is handed
  // back instead of drawn, and a vertical block's columns may pass its box's length.
  TextAtom text_atom(const model::TextItem& item, const Basis& region, TextMode mode);
  // An empty atom with the room of the last one the flow placed and gave back, so that
  // an item's atom seldom grows from nothing.
  Atom atom_with_room();
  void give_back_room(Atom& atom);
  // A horizontal plain text block in the rectangle (x, 0, width, height) within the
  // paddings, with the style's alignment; `definite` when the height is the box's own.
  // `chain` and `wrapped`, when given: the style's face chain and the text's lines in the
  // width within the paddings, found already.
  TextBlockOut text_block(std::string_view text, const ComputedStyle& s, double x, double width, double height,
                          const Edges& padding, bool definite, const ResolvedChain* chain = nullptr,
                          const wrap::Wrapped* wrapped = nullptr);
  // The same block's items appended to `into`, without the lines' metrics; the lines'
  // total height back.
  double text_block_into(std::vector<LayoutItem>& into, std::string_view text, const ComputedStyle& s, double x,
                         double width, double height, const Edges& padding, bool definite,
                         const ResolvedChain* chain, const wrap::Wrapped* wrapped);
  // A vertical plain text block in the rectangle (x, 0, width, height) within the
  // paddings: columns from the right edge, each running down the height less the
  // paddings; `definite` when the height is the box's own and columns align in it.
  TextBlockOut vertical_text_block(std::string_view text, const ComputedStyle& s, double x, double width,
                                   double height, const Edges& padding, bool definite);
  // Places a vertical text atom as fragments of whole columns, one page's width of
  // columns after another, each as tall as the block.
  void place_column_fragments(flow::FlowLayouter& fl, Atom atom, const VerticalFragments& cut, const Basis& region);
  // The content of a text without placeholders, where it lies in the template (empty
  // when the budget refuses it); none for any other, which `expand_content` makes.
  std::optional<std::string_view> literal_content(const std::optional<std::string>& text, const model::Binding* data);
  // The `data` binding's formatted value, else `text` with its placeholders replaced;
  // none when neither is given.
  std::optional<std::string> resolve_content(const std::optional<std::string>& text, const model::Binding* data,
                                             const model::Bindings& bindings);
  // `resolve_content` for a text `literal_content` did not take.
  std::optional<std::string> expand_content(const std::optional<std::string>& text, const model::Binding* data,
                                            const model::Bindings& bindings);
  // Whether the template's own text is laid out again for every page of a band or every
  // element of a repeat, table or list: it then costs the expansion budget, rather than
  // what the request holds.
  bool content_repeated() const { return scope_.has_value() || in_band_; }
  // The text of one bound value, looked up in `element` (when given and not asked for
  // the document) before the root params. `memo`, given for a binding read in each
  // element of the scope's array, keeps what is the same for all of them.
  std::string resolve_binding(std::string_view key, const std::optional<std::string>& format,
                              const std::optional<std::string>& placeholder,
                              std::optional<model::BindingScope> binding_scope, const json::Value* element,
                              std::string_view scope_name, BindingMemo* memo = nullptr);
  // The shaping state that measuring text reuses within the call.
  font::ShapingContext& shaping();
  // Takes `bytes` of expanded text from the budget; false (and the budget spent) when it
  // holds fewer.
  bool take_expanded(std::size_t bytes);
  // `text` when the budget holds it, else nothing.
  std::string expanded(std::string text) { return take_expanded(text.size()) ? std::move(text) : std::string(); }
  bool expansion_spent() const { return expanded_text_.spent(); }

  // --- Character grids ---------------------------------------------------------------
  // The grid's geometry and its characters assigned to cells over at most `max_sheets`
  // sheets; none (reported) when no cell size can be had.
  std::optional<char_grid::GridPrep> char_grid_prep(const model::CharGridItem& item, const Basis& region,
                                                    std::size_t max_sheets);
  // One sheet of the grid: its paint, cell frames, characters and readings, as tall as
  // the grid.
  Atom sheet_atom(const model::CharGridItem& item, const char_grid::GridPrep& grid, std::uint64_t sheet);
  // The grid's first sheet only, outside a flow body; the characters that need further
  // sheets are counted and reported.
  std::optional<Atom> char_grid_atom(const model::CharGridItem& item, const Basis& region);
  // A grid in a flow body: every sheet its text needs, each placed as an atom.
  void flow_char_grid(const model::CharGridItem& item, const Basis& region, flow::FlowLayouter& fl);

  // --- Tables -----------------------------------------------------------------------
  // The rows of the table's data array in the root params; none when the table takes no
  // space (not an array, or empty and collapsing).
  std::optional<std::vector<const json::Value*>> table_rows(const model::TableItem& table);
  // One width per column: fixed widths resolved against `space`, the rest shared out.
  std::vector<double> column_widths(const std::vector<model::Column>& columns, const Basis& space);
  table::RowGeometry row_geom(const model::TableItem& table, const Basis& space);
  table::GridBorder grid_border(const model::TableItem& table);
  // A table outside a flow body: one block that never breaks across pages.
  std::optional<Atom> guarded_table_atom(const model::TableItem& table, const Basis& region);
  // A table in a flow body, row by row across pages with its header rows repeated.
  void place_table(const model::TableItem& table, const Basis& region, flow::FlowLayouter& fl);
  std::optional<Atom> header_group_atom(const model::TableItem& table, const table::TableFrame& frame);
  std::optional<Atom> table_header_atom(const model::TableItem& table, const table::TableFrame& frame);
  Atom table_row_atom(const model::TableItem& table, const table::TableFrame& frame, const json::Value& row,
                      std::size_t index, table::RowMemo& memo);
  // The row's own styles (`base`, as the memo keeps them), the alternate styles of odd
  // rows and the conditions that hold.
  table::RowStyle body_row_style(const model::TableItem& table, const json::Value& row, std::size_t index,
                                 table::RowMemo& memo);
  // One row of cells measured and placed at y 0; `fixed` overrides the measured height.
  // `memo`, for body rows, keeps the path handles of column cells.
  Atom row_atom(const table::TableFrame& frame, std::optional<double> fixed, const std::vector<table::Cell>& cells,
                const ComputedStyle& row_style, bool hidden, table::RowMemo* memo = nullptr);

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

  // Takes `modules` from the QR module budget; false (and the budget spent) when it
  // holds fewer.
  bool take_qr_modules(std::uint64_t modules);

  std::vector<std::string> path_;
  std::vector<anchor::PendingAnchor> pending_;
  ReportedOnce reported_;
  ComputedStyle style_;
  std::optional<Scope> scope_;
  std::uint32_t measuring_ = 0;  // trials open around the current work
  std::uint32_t reflow_budget_ = kReflowBudget;
  std::uint32_t set_as_ = 0;  // the last block mark given
  bool reflow_exhausted_ = false;
  // Expanded text: once a text did not fit, every later expansion gives nothing. SVG
  // commands and QR modules: once a placement did not fit, later ones are left out too.
  Budget expanded_text_;
  Budget svg_commands_;
  Budget qr_modules_;
  // Takes `amount` from `budget`: false, the budget spent and the current item's path
  // kept, when it does not fit or the budget is spent already.
  bool take(Budget& budget, std::uint64_t amount);
  // The characters no face drew, by primary face, with the path of the first item that
  // missed one of each face; reported once per face when the layout ends.
  font::MissingGlyphs missing_glyphs_;
  std::vector<std::string> missing_glyph_paths_;
  bool in_band_ = false;  // a header or footer band is being laid out for one page
  Edges margins_{};
  boxes::Texts texts_;
  std::string spelled_path_;  // the room `path_id` spells the path in
  // The room `give_back_room` kept, up to this many items and boxes.
  static constexpr std::size_t kKeptAtomRoom = 256;
  std::vector<LayoutItem> spare_items_;
  std::vector<PlacedBox> spare_boxes_;
  void spell_path(std::string& out) const;
  std::vector<tree::FaceChain> chains_;
  // The symbols made so far, by the level (one byte) followed by the content: none where
  // the content fits no symbol.
  std::map<std::string, std::optional<qr::Symbol>, std::less<>> qr_symbols_;

  std::map<tree::FaceChain, tree::ChainId> chain_index_;
  // The chains `style_chain` keeps, where they stay until the call ends, and how many.
  struct KeptChain {
    std::optional<std::string> family;
    bool bold = false, italic = false;
    bool known = true;  // the store has the family (or none is named)
    ResolvedChain chain;
  };
  static constexpr std::size_t kKeptChains = 64;
  std::deque<KeptChain> kept_chains_;
  // Reports the style's family, once, when the store lacks it (`known` false).
  void check_family(const ComputedStyle& s, bool known);
  // The chains `chain_id` gave last, by their faces, and how many it keeps.
  static constexpr std::size_t kRecentChains = 8;
  std::vector<std::pair<std::vector<const font::FontFace*>, tree::ChainId>> recent_chains_;
  tree::ChainId spelled_chain_id(const ResolvedChain& chain);
  // The lines of table cells set so far.
  table::CellTexts cell_texts_;
  font::ShapingContext* lent_shaping_ = nullptr;
  std::unique_ptr<font::ShapingContext> shaping_;


  // The steps of `layout_box_children` (the flow children of the box in item order).
  struct FlowChild;
  struct GridPlan;
  std::vector<Basis> plan_row(const std::vector<FlowChild>& flow, const Basis& region,
                              const core::geometry::OptBox& box, std::size_t depth, bool clip);
  std::optional<std::vector<Basis>> plan_column(const std::vector<FlowChild>& flow, const Basis& region,
                                                const core::geometry::OptBox& box, std::size_t depth);
  std::vector<double> measure_column_heights(const std::vector<FlowChild>& flow, const Basis& region,
                                             std::size_t depth);
  std::vector<flex::Offset> column_offsets(std::span<const Atom* const> atoms, const Basis& region,
                                           const core::geometry::OptBox& box);
  double checked_grow(const core::geometry::OptBox& box, double fallback);
  GridPlan plan_grid(const std::vector<FlowChild>& flow, const Basis& region, const core::geometry::OptBox& box,
                     std::size_t depth);
  void measure_auto_rows(GridPlan& plan, const std::vector<FlowChild>& flow, std::size_t depth, double height,
                         double known, const std::vector<box_math::grid::FrTrack>& fr);
  Basis grid_region(GridPlan& plan, std::size_t child, const Basis& region);
  std::vector<flex::Offset> grid_offsets(GridPlan& plan, const std::vector<FlowChild>& flow,
                                         std::span<const std::size_t> placed, std::span<const Atom* const> atoms,
                                         const core::geometry::OptBox& box);
  CellFill fill_children(const model::Items& items, const Basis& region,
                         const core::geometry::OptBox& box, std::size_t depth, bool clip);
  // A container or cell: its children laid out in its content box with its style, then
  // its paint, its placed box and its children's, `y` below the top.
  struct BoxFill;
  BoxFill fill_box(const model::ContainerItem& item, const core::geometry::OptBox& spec, const ResolvedBox& box,
                   double width, std::optional<double> height, std::size_t depth);
  void draw_box(BoxFill fill, const std::optional<std::string>& id, const ResolvedBox& box, double width,
                double height, double y, std::vector<LayoutItem>& items, std::vector<PlacedBox>& boxes);

  // Children laid out inside a trial, kept for the later trials that lay the same children
  // out in the same region and style: only their extent and their first text block (what
  // a trial reads back: heights and a baseline) are kept. The key names the item list (or
  // the item measured), the depth, the clip flag and the data scope's element.
  struct FillKey {
    const void* items = nullptr;
    std::size_t depth = 0;
    bool clip = false;
    const void* element = nullptr;
    std::uint64_t index = 0;
    auto operator<=>(const FillKey&) const = default;
  };
  struct FillEntry {
    Basis region;
    std::uint32_t style = 0;  // in `trial_styles_`
    CellFill fill;
  };
  std::map<FillKey, std::vector<FillEntry>> trial_fills_;
  // Intrinsic widths likewise, by the item measured.
  struct WidthEntry {
    Basis region;
    std::uint32_t style = 0;
    std::optional<double> width;
  };
  std::map<FillKey, std::vector<WidthEntry>> trial_widths_;
  // The styles the entries above were made under, each kept once (a deep tree makes a
  // great many entries under a few styles), found by a hash of their main keys.
  std::vector<ComputedStyle> trial_styles_;
  std::unordered_multimap<std::size_t, std::uint32_t> trial_style_ids_;
  std::uint32_t last_trial_style_ = 0;
  // The number of the current style in `trial_styles_`, added when new.
  std::uint32_t trial_style();
  std::optional<double> measure_content(flex::FlexKind kind, const model::Item& item, const Basis& region,
                                        std::size_t depth);
  // Whether measuring the item reads the region's width: a percentage among the lengths
  // it resolves (a child's width or margins, a container's gap) anywhere in it. Kept by
  // item once found.
  bool measure_reads_width(flex::FlexKind kind, const model::Item& item);
  std::unordered_map<const void*, bool> reads_width_;

  friend class TextSetter;
};

}  // namespace tavorin::layout::engine
