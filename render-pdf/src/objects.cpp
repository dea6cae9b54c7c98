/*
 * Builds PDF dictionaries and form streams through nested callbacks, one for each dictionary or
 * array inside another. No state is kept between calls: objects are tied together only by
 * references, a page naming its tree, contents and annotations, a link its page, and the catalog
 * the tree. Page resources go through two helpers that make the names and drop categories with no
 * used entry.
 */
#include "objects.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tavorin::render_pdf::objects {
namespace {

// Each object a page uses of the kind, as "<prefix><index><suffix>" and its reference.
void resource_entries(pdf::Dict& d, const ResourceNames& names) {
  // Room for a prefix and a suffix of 16 characters each around the 20 digits of any index.
  char name[56];
  // With prefix and suffix cut to 16 characters, a name takes at most 16 + 20 + 16 = 52 of the 56
  // bytes. Prefix "F", index 12 and suffix "V" give "F12V".
  const std::size_t prefix = std::min(names.prefix.size(), std::size_t{16});
  std::copy_n(names.prefix.data(), prefix, name);
  for (std::size_t i : names.used) {
    // The conversion can't run out of room, since the largest 64-bit index has 20 digits, so its
    // error code isn't looked at.
    char* end = std::to_chars(name + prefix, name + prefix + 20, i).ptr;
    end = std::copy_n(names.suffix.data(), std::min(names.suffix.size(), std::size_t{16}), end);
    // The index is used unchecked, so every entry of `used` must be below the size of `objects`.
    d.ref(std::string_view(name, static_cast<std::size_t>(end - name)), names.objects[i]);
  }
}

// One category of the resources (/Font, /XObject, ...) naming the objects of `kinds`,
// written only when the page uses any of them.
void resource_category(pdf::Dict& resources, std::string_view key, std::initializer_list<const ResourceNames*> kinds) {
  if (std::all_of(kinds.begin(), kinds.end(), [](const ResourceNames* k) { return k->used.empty(); })) return;
  resources.dict(key, [&](pdf::Dict& d) {
    for (const ResourceNames* k : kinds) resource_entries(d, *k);
  });
}

// Empty parts leave no stray separator: "a", "" and "b" give "a, b". A list of nothing but empty
// parts gives an empty string, which write_info takes as absent.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

}  // namespace

void write_page(pdf::File& file, pdf::Ref self, const PageObject& page) {
  const Resources& r = page.resources;
  file.dict(self, [&](pdf::Dict& d) {
    d.name("Type", "Page").ref("Parent", page.tree);
    d.array("MediaBox", [&](pdf::Array& a) { a.integer(0).integer(0).real(page.width).real(page.height); });
    d.dict("Resources", [&](pdf::Dict& res) {
      // Both kinds share one dictionary, so their prefixes or suffixes must differ, or index 0 of
      // each would get the same name.
      resource_category(res, "Font", {&r.fonts, &r.vertical_fonts});
      resource_category(res, "XObject", {&r.images, &r.forms});
      resource_category(res, "ExtGState", {&r.gstates});
      resource_category(res, "Shading", {&r.shadings});
    });
    d.ref("Contents", page.content);
    if (!page.annotations.empty())
      d.array("Annots", [&](pdf::Array& a) {
        for (pdf::Ref annotation : page.annotations) a.ref(annotation);
      });
  });
}

void write_link(pdf::File& file, pdf::Ref self, const LinkAnnotation& link) {
  file.dict(self, [&](pdf::Dict& d) {
    d.name("Type", "Annot").name("Subtype", "Link");
    d.array("Rect", [&](pdf::Array& a) { a.real(link.x0).real(link.y0).real(link.x1).real(link.y1); });
    // A link without this entry gets a border one unit wide by default.
    d.array("Border", [](pdf::Array& a) { a.integer(0).integer(0).integer(0); }).ref("P", link.page);
    d.dict("A", [&](pdf::Dict& a) { a.name("S", "URI").literal("URI", link.uri); });
  });
}

void write_page_tree(pdf::File& file, pdf::Ref self, std::span<const pdf::Ref> pages) {
  file.dict(self, [&](pdf::Dict& d) {
    d.name("Type", "Pages").array("Kids", [&](pdf::Array& a) {
      for (pdf::Ref page : pages) a.ref(page);
    });
    // Count is the number of leaf pages below the node, equal to the number of kids only because
    // the tree is flat.
    d.integer("Count", static_cast<std::int64_t>(pages.size()));
  });
}

pdf::Ref write_info(pdf::File& file, const Metadata& m) {
  const std::pair<std::string_view, std::string> entries[] = {
      {"Title", m.title}, {"Subject", m.description}, {"Keywords", join(m.keywords)}, {"Author", join(m.authors)}};
  // Tested before a number is taken, so that no reference is used up without an object.
  if (std::all_of(std::begin(entries), std::end(entries), [](const auto& e) { return e.second.empty(); })) return {};
  const pdf::Ref info = file.take();
  file.dict(info, [&](pdf::Dict& d) {
    for (const auto& [key, value] : entries)
      if (!value.empty()) d.text(key, value);
  });
  return info;
}

pdf::Ref write_catalog(pdf::File& file, pdf::Ref pages, std::string_view lang) {
  const pdf::Ref catalog = file.take();
  file.dict(catalog, [&](pdf::Dict& d) {
    d.name("Type", "Catalog").ref("Pages", pages);
    if (!lang.empty()) d.text("Lang", lang);
  });
  return catalog;
}

void write_opacity(pdf::File& file, pdf::Ref self, double fill, double stroke) {
  file.dict(self, [&](pdf::Dict& d) { d.name("Type", "ExtGState").real("ca", fill).real("CA", stroke); });
}

// Stroke opacity is not set here, so it keeps its current value. The form `mask` needs
// `group_gray`, as a luminosity mask is computed from a transparency group with a colour space.
void write_soft_mask(pdf::File& file, pdf::Ref self, double fill, pdf::Ref mask) {
  file.dict(self, [&](pdf::Dict& d) {
    d.name("Type", "ExtGState").real("ca", fill).dict("SMask", [&](pdf::Dict& s) {
      s.name("Type", "Mask").name("S", "Luminosity").ref("G", mask);
    });
  });
}

void write_form(pdf::File& file, pdf::Ref self, const FormObject& form) {
  const image::geom::Bounds& b = form.box;
  file.stream(self, form.data, form.filter, [&](pdf::Dict& d) {
    d.name("Type", "XObject").name("Subtype", "Form");
    d.array("BBox", [&](pdf::Array& a) { a.real(b.x0).real(b.y0).real(b.x1).real(b.y1); });
    if (form.group_gray)
      d.dict("Group", [](pdf::Dict& g) { g.name("S", "Transparency").name("CS", "DeviceGray"); });
    d.dict("Resources", [&](pdf::Dict& r) {
      // The form's data must call its shading by exactly this name; without a shading the
      // resources are still written, as an empty dictionary.
      if (form.shading) r.dict("Shading", [&](pdf::Dict& s) { s.ref("Sh0", form.shading); });
    });
  });
}

}  // namespace tavorin::render_pdf::objects
