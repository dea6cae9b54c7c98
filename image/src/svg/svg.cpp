/*
 * Turns SVG text into an image: it parses the XML, checks the root, settles the size, collects the
 * gradients and then walks the root's children to fill the paths. Failures in these steps return
 * an error instead of an image, while lesser problems gather in one Warnings object shared by the
 * gradient and walk steps. That object is emptied into the image at the end.
 */
#include "tavorin/image/svg/svg.h"

#include <cmath>
#include <pugixml.hpp>

#include "svg/gradient.h"
#include "svg/messages.h"
#include "svg/syntax.h"
#include "svg/walk.h"
#include "svg/xml.h"

namespace tavorin::image::svg {
namespace {

error::ImageError invalid(std::string detail) { return error::ImageError{error::InvalidSvg{std::move(detail)}}; }

// A missing attribute is an error here, because it is asked for only when there is no viewBox to
// give the size.
std::expected<double, std::string> parse_dimension(std::optional<std::string_view> text) {
  if (!text) return std::unexpected(std::string(messages::kNoSize));
  auto len = syntax::parse_length(*text);
  if (!len) return std::unexpected(messages::format(messages::kLength, messages::quoted(*text), len.error()));
  if (len->unit != syntax::Unit::None && len->unit != syntax::Unit::Px) {
    return std::unexpected(messages::format(messages::kDimensionUnit, messages::quoted(*text)));
  }
  // The negated comparison refuses NaN along with zero and negative values.
  if (!(len->value > 0) || !std::isfinite(len->value)) {
    return std::unexpected(messages::format(messages::kNotPositive, messages::quoted(*text)));
  }
  return len->value;
}

// The XML reader's default settings, except that a document type declaration is kept
// as a node so that it can be refused: pugixml would otherwise skip it silently. It
// never expands entities beyond the XML built-ins and character references, and never
// reads anything outside the text.
constexpr unsigned kXmlOptions = pugi::parse_default | pugi::parse_doctype;

}  // namespace

// Each distinct text is kept once, in order of first arrival. The set is filled from items_.back()
// because text has been moved from by then.
void Warnings::push(std::string text) {
  if (seen_.contains(text)) return;
  items_.push_back(std::move(text));
  seen_.insert(items_.back());
}

// The strings are moved out, so this is called on an object that is being given up.
std::vector<std::string> Warnings::take() && {
  seen_.clear();
  return {std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end())};
}

std::expected<SvgImage, error::ImageError> parse_svg(std::string_view text, SvgLimits limits) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), kXmlOptions, pugi::encoding_utf8);
  if (!parsed) {
    return std::unexpected(invalid(
        messages::format(messages::kXml, messages::format(messages::kXmlAt, parsed.description(), parsed.offset))));
  }
  // A doctype is a top-level node beside the root element, so scanning the document's direct
  // children finds it.
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      return std::unexpected(invalid(messages::format(messages::kXml, messages::kDoctype)));
    }
  }
  const pugi::xml_node root = doc.document_element();
  if (xml::local_name(root) != "svg") {
    return std::unexpected(invalid(messages::format(messages::kRoot, messages::quoted(xml::local_name(root)))));
  }

  SvgImage image;
  double min_x = 0, min_y = 0;
  // With a viewBox, width and height are not even read, so bad values there do no harm.
  if (auto vb = xml::attr(root, "viewBox")) {
    auto box = syntax::parse_view_box(*vb);
    if (!box) return std::unexpected(invalid(messages::format(messages::kViewBox, box.error())));
    min_x = box->min_x;
    min_y = box->min_y;
    image.width = box->width;
    image.height = box->height;
  } else {
    auto w = parse_dimension(xml::attr(root, "width"));
    if (!w) return std::unexpected(invalid(std::move(w.error())));
    auto h = parse_dimension(xml::attr(root, "height"));
    if (!h) return std::unexpected(invalid(std::move(h.error())));
    image.width = *w;
    image.height = *h;
  }

  Warnings warnings;
  // Must come before the walk, which is handed the finished map.
  const gradient::GradientMap gradients = gradient::collect(doc, warnings);
  walk::ParseCtx ctx{warnings, gradients, limits, 0, image.width, image.height};
  // Shifts the viewBox corner to the origin: with "10 20 100 50" the point (10,20) lands on (0,0).
  if (auto r = ctx.walk_children(root, geom::Matrix{1, 0, 0, 1, -min_x, -min_y}, style::Style{}, 0, image.paths);
      !r) {
    return std::unexpected(invalid(std::move(r.error())));
  }
  image.warnings = std::move(warnings).take();
  return image;
}

}  // namespace tavorin::image::svg
