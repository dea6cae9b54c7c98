/*
 * Builds the message for a render error, choosing the sentence by kind and filling in only the
 * fields that sentence names.
 */
#include "tavorin/render_pdf/errors.h"

#include <fmt/format.h>

namespace tavorin::render_pdf {

std::string RenderError::display() const {
  switch (kind) {
    case Kind::FontEmbed:
      return fmt::format("failed to embed font: {}", detail);
    case Kind::UnknownFont:
      return fmt::format("layout references unknown font `{}`", name);
    case Kind::UnknownImage:
      return fmt::format("layout references unknown image asset `{}`", name);
    case Kind::ImageRejected:
      return fmt::format("image asset `{}` was rejected by the PDF backend: {}", name, detail);
    case Kind::NoPages:
      return "layout document has no pages";
    // A width of 0 and a height of 842 read "page size 0x842pt is not positive".
    case Kind::PageSize:
      return fmt::format("page size {}x{}pt is not positive", width, height);
    case Kind::Write:
      return fmt::format("failed to write PDF bytes: {}", detail);
  }
  // Reached only when kind matches no case; with no default label above, a compiler can warn about
  // an enumerator left out.
  return {};
}

}  // namespace tavorin::render_pdf
