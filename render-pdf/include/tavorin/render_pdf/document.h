// A PDF document built page by page: faces, images and forms registered once and shared
// by every page that uses them, pages of one size drawn in page space (points, y down),
// and the finished file: PDF 1.7 with a classic cross-reference table, every stream
// compressed, the same calls giving the same bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/render_pdf/content.h"
#include "tavorin/render_pdf/errors.h"
#include "tavorin/render_pdf/fonts.h"
#include "tavorin/render_pdf/images.h"
#include "tavorin/render_pdf/shading.h"
#include "tavorin/render_walk/glyph.h"

namespace tavorin::render_pdf {

// One shaped glyph of a run, in points: its id in the face, how far the pen moves after
// it (right in a row, down in a column), where it sits relative to the pen (page space, y
// down) and the byte offset in the run's text of the first character it shows.
using Glyph = render_walk::Glyph;

struct TextRun {
  std::size_t font = 0;  // as `Document::add_font` returned it
  double size = 0;       // points
  // The pen at the first glyph: the start of the baseline in a row, the vertical origin
  // (the middle of the column's top edge) in a column.
  double x = 0, y = 0;
  // Shown down a column through Identity-V, each glyph's text position at the lower left
  // corner of its em box (see `VerticalMetrics`).
  bool vertical = false;
  std::string_view text;  // what the glyphs stand for: the source of the ToUnicode map
  std::span<const Glyph> glyphs;
  Rgb color;
  bool synthetic_bold = false;    // filled and stroked with a line of size / 30
  bool synthetic_italic = false;  // sheared by 0.2 (in a column, along the column)
  // Every cluster extracts as its own characters: the clusters whose glyphs the ToUnicode
  // map gives other characters (a glyph that stands for other text elsewhere, a cluster
  // of several glyphs) are each shown in a span whose /ActualText is the cluster, within
  // the text object so that readers box it as the glyphs it covers.
  bool exact_text = false;
  bool invisible = false;  // not painted (text render mode 3): text for extraction alone
};

struct Metadata {
  std::string title;
  std::string description;
  std::vector<std::string> keywords;
  std::vector<std::string> authors;
  std::string lang;  // BCP 47 tag for the catalog's /Lang
};

// What a document shares among its pages (faces, images, resources, the file so far).
struct DocumentState;

// A CID as the two bytes of a literal string, escaped where they must be: two to four
// bytes.
struct EscapedCid {
  char bytes[4];
  std::uint8_t length;
};
inline constexpr EscapedCid kNotdefCid{{0, 0, 0, 0}, 2};

class Page {
 public:
  // Paths, colours, line style and transforms. Save and restore go through the page,
  // which keeps its opacity with the graphics state.
  Content& content() { return content_; }
  void save();
  void restore();

  // Fill and stroke opacity for what follows (0..1), through a shared ExtGState. Most
  // items ask for the opacity already in force, which costs no call.
  void opacity(double fill, double stroke) {
    if (fill != fill_alpha_ || stroke != stroke_alpha_) change_opacity(fill, stroke);
  }

  // The run as one TJ array: glyphs by CID, with an adjustment wherever the run's advances
  // and offsets differ from the font's own widths. Only a glyph moved across the writing
  // direction (a mark raised off the baseline) starts a new text position and array; a
  // span of exact text holds arrays of its own. A run in the style of the one just shown,
  // with nothing drawn between them, continues its text object from a new position.
  std::expected<void, RenderError> show_text(const TextRun& run);
  // Marked content whose /ActualText is `text`: what a viewer extracts for everything
  // shown until the matching end, in place of the glyphs' own characters.
  void begin_actual_text(std::string_view text);
  void end_actual_text();
  // Text that only extraction finds: `text` over the box `size` across and `length` down
  // whose top left corner is (x, y), as glyph `glyph` of font `font` (as
  // `Document::add_font` returned it) shown invisibly down the box, turned like a sideways
  // run of a column and stretched to the box's length, in a span whose /ActualText is
  // `text`.
  std::expected<void, RenderError> show_hidden_text(std::size_t font, std::uint32_t glyph, double x, double y,
                                                    double size, double length, std::string_view text);
  // Draws form `form` (as `Document::add_form` returned it) with its origin at (x, y).
  std::expected<void, RenderError> draw_form(std::size_t form, double x, double y);
  // Draws image `image` (as `Document::add_*` returned it) into the rectangle.
  std::expected<void, RenderError> draw_image(std::size_t image, double x, double y, double width, double height);
  // Paints the gradient inside `path` (the path is the clip; the gradient extends past its
  // end stops). Stop opacities multiply the page's fill opacity; when they differ from
  // stop to stop they become a luminosity soft mask drawn from the same geometry.
  void fill_gradient(std::span<const PathCmd> path, const Gradient& gradient, FillRule rule = FillRule::NonZero);
  // A link annotation to `uri` over the rectangle, in page space whatever the current
  // transform; URI bytes outside printable ASCII are percent-encoded.
  void link(double x, double y, double width, double height, std::string_view uri);

 private:
  friend class Document;
  friend struct DocumentState;
  // Glyph ids written into a TJ string one after another, two bytes each (in the
  // machine's order), until the subset gives their CIDs.
  struct GlyphIds {
    std::size_t at;  // where the first id starts in the content
    std::uint32_t count;
    std::uint32_t font;
  };
  struct Link {
    double x0, y0, x1, y1;  // default user space
    std::string uri;
  };
  Page(DocumentState& doc, double height) : doc_(&doc), content_(height) {}
  // Adds `index` to the sorted `list` unless it holds it: a page uses few of each kind,
  // one of them again and again, and the last one added costs no call.
  void use(std::vector<std::size_t>& list, std::size_t index) {
    if (list.empty() || list.back() != index) add_use(list, index);
  }
  void add_use(std::vector<std::size_t>& list, std::size_t index);
  void change_opacity(double fill, double stroke);
  // The content with each glyph id replaced by its CID, once the fonts are subset, into
  // `out` (whatever it held is replaced).
  void content_with_cids(std::span<const std::vector<EscapedCid>> cids, std::string& out) const;

  DocumentState* doc_;
  Content content_;
  std::vector<GlyphIds> glyph_ids_;
  std::size_t glyph_total_ = 0;  // the ids in all of them
  // The text object the content ends with, if it does: the content's size after it, where
  // its closing operators begin, and the style it was shown in (the document's count of
  // styles met when it was written).
  std::size_t text_end_ = 0, text_close_ = 0;
  std::uint64_t text_style_ = 0;
  std::vector<Link> links_;
  std::vector<std::size_t> fonts_h_, fonts_v_, images_, forms_, gstates_, shadings_;
  double fill_alpha_ = 1, stroke_alpha_ = 1;
  std::vector<std::pair<double, double>> alpha_stack_;
};

class Document {
 public:
  // A document whose pages are `width` x `height` points.
  static std::expected<Document, RenderError> create(double width, double height, EmbedOptions fonts = {});
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // Registers a face (bytes borrowed until `finish`); faces are embedded in the order
  // they were added.
  std::expected<std::size_t, RenderError> add_font(std::string_view bytes);
  const EmbeddedFont& font(std::size_t index) const;
  std::size_t font_count() const;

  // Images by key: the first call for a key embeds the image, every later call for the
  // same key returns the same image.
  std::optional<std::size_t> image(std::string_view key) const;
  std::expected<std::size_t, RenderError> add_raster(std::string_view key, const RasterImage& image);
  std::expected<std::size_t, RenderError> add_jpeg(std::string_view key, std::string_view jpeg);

  // A form XObject of `content` (a stream without resources, in the space of the page
  // that draws it) within `box`: written once, drawn by any page as often as it recurs.
  std::expected<std::size_t, RenderError> add_form(const Content& content, const image::geom::Bounds& box);
  Page& add_page();
  std::size_t page_count() const;
  void set_metadata(Metadata metadata);

  // The whole file. The document is spent afterwards.
  std::expected<std::string, RenderError> finish();

 private:
  explicit Document(std::unique_ptr<DocumentState> s);
  std::unique_ptr<DocumentState> s_;
};

}  // namespace tavorin::render_pdf
