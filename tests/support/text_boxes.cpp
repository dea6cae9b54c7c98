/*
 * Runs pdftotext on one page and turns its output into lines. For boxes, it scans the XHTML for
 * line and word tags in document order and files each word under the line opened last. The plain
 * reading only splits the output at newlines and drops blank lines.
 */
#include "support/text_boxes.h"

#include <regex>
#include <sstream>

#include "support/command.h"

namespace tavorin::testing {

namespace {

// The five entities pdftotext escapes in its XHTML.
std::string unescape(const std::string& text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  std::string out;
  // Decoded characters are never scanned again, so `&amp;lt;` gives `&lt;` and not `<`.
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      const std::string_view e(entity);
      if (text.compare(i, e.size(), e) == 0) {
        out += c;
        i += e.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string pages(int page) { return " -f " + std::to_string(page) + " -l " + std::to_string(page) + " "; }

}  // namespace

std::string TextLine::joined() const {
  std::string out;
  for (const Word& w : words) out += w.text;
  return out;
}

std::vector<TextLine> text_lines(const std::string& path, int page) {
  const std::string xhtml = run("pdftotext -enc UTF-8 -bbox-layout" + pages(page) + shell_quote(path) + " -").output;
  // The text and closing tag are optional so that one pattern matches both tags; for a line tag,
  // group 6 stays unmatched.
  static const std::regex tag(
      R"re(<(line|word) xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">(?:([^<]*)</word>)?)re");
  std::vector<TextLine> lines;
  for (auto it = std::sregex_iterator(xhtml.begin(), xhtml.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const TextBox box{std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])};
    if (m[1] == "line") {
      lines.push_back({box, {}});
    } else if (!lines.empty()) {
      lines.back().words.push_back({unescape(m[6]), box});
    }
  }
  return lines;
}

std::vector<std::string> plain_lines(const std::string& path, int page) {
  const std::string text = run("pdftotext -enc UTF-8" + pages(page) + shell_quote(path) + " -").output;
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // pdftotext ends a page with a form feed, which getline returns at the front of the following
    // line; a line holding nothing else becomes empty and is dropped below.
    if (!line.empty() && line.front() == '\f') line.erase(0, 1);
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

}  // namespace tavorin::testing
