// Text read back from a PDF by poppler: `pdftotext -bbox-layout` parsed into the lines of
// a page in the order pdftotext reads them, each with its words and their boxes, and the
// plain `pdftotext` output as lines.
#pragma once

#include <string>
#include <vector>

namespace tavorin::testing {

// A rectangle in points, y down from the page's top edge, as pdftotext gives it.
struct TextBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Word {
  std::string text;
  TextBox box;
};

struct TextLine {
  TextBox box;
  std::vector<Word> words;
  // The words one after another, as plain pdftotext writes a line of them when no space
  // stands between them.
  std::string joined() const;
};

// The lines of page `page` (from 1) of the PDF at `path`, in reading order.
std::vector<TextLine> text_lines(const std::string& path, int page = 1);

// Plain `pdftotext` of page `page`, its lines without the blank ones and the form feed.
std::vector<std::string> plain_lines(const std::string& path, int page = 1);

}  // namespace tavorin::testing
