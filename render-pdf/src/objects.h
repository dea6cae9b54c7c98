// The objects a document is made of besides its fonts, images and shadings: each page
// with its resources and link annotations, the page tree, the document information
// dictionary and the catalog, and the graphics states and forms the pages draw with.
// Each writes one object under the reference it is handed, taken by the caller so that
// objects can refer to one another whichever is written first.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "tavorin/image/geom.h"
#include "tavorin/pdf/objects.h"
#include "tavorin/render_pdf/document.h"

namespace tavorin::render_pdf::objects {

// The objects of one kind a page's resources name: each is named by a prefix, its index
// among the document's objects of the kind, and a suffix ("F0", "F0V", "Im3", "GS1").
struct ResourceNames {
  std::string_view prefix;
  std::span<const std::size_t> used;  // the indexes the page uses, ascending
  std::span<const pdf::Ref> objects;  // the document's objects of the kind, by index
  std::string_view suffix = {};
};

// A page's /Resources: fonts shown across and down, images and forms (the page's
// XObjects together), graphics states and shadings.
struct Resources {
  ResourceNames fonts, vertical_fonts, images, forms, gstates, shadings;
};

struct PageObject {
  pdf::Ref tree;  // the page tree it belongs to
  double width = 0, height = 0;
  pdf::Ref content;
  Resources resources;
  std::span<const pdf::Ref> annotations;
};
void write_page(pdf::File& file, pdf::Ref self, const PageObject& page);

// A link annotation without a border over a rectangle in default user space, opening
// `uri` (printable ASCII).
struct LinkAnnotation {
  pdf::Ref page;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string_view uri;
};
void write_link(pdf::File& file, pdf::Ref self, const LinkAnnotation& link);

// The page tree: one node whose kids are the pages, in order.
void write_page_tree(pdf::File& file, pdf::Ref self, std::span<const pdf::Ref> pages);

// The document information dictionary of the metadata's title, description, keywords and
// authors, under a number of its own; none (an empty reference) when all are empty.
pdf::Ref write_info(pdf::File& file, const Metadata& metadata);

// The catalog of the page tree, with the document's language unless `lang` is empty,
// under a number of its own.
pdf::Ref write_catalog(pdf::File& file, pdf::Ref pages, std::string_view lang);

// A graphics state of fill and stroke opacity.
void write_opacity(pdf::File& file, pdf::Ref self, double fill, double stroke);
// A graphics state of fill opacity whose soft mask is the luminosity of form `mask`.
void write_soft_mask(pdf::File& file, pdf::Ref self, double fill, pdf::Ref mask);
// A form XObject of `data` (compressed with `filter`, none when empty) within `box`;
// `group_gray` makes it a transparency group in DeviceGray (a soft mask's form). Its
// resources are `shading` as Sh0 when that is given, none otherwise.
struct FormObject {
  std::string_view data;
  std::string_view filter;
  image::geom::Bounds box;
  bool group_gray = false;
  pdf::Ref shading = {};
};
void write_form(pdf::File& file, pdf::Ref self, const FormObject& form);

}  // namespace tavorin::render_pdf::objects
