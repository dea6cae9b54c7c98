// The document as a whole: its errors, page tree, links, metadata and identifier.
#include <gtest/gtest.h>

#include <cmath>

#include "support.h"
#include "support/command.h"
#include "tavorin/render_pdf/document.h"

namespace tavorin::render_pdf {
namespace {

TEST(RenderError, DisplayTexts) {
  const std::pair<RenderError, std::string> cases[] = {
      {RenderError::font_embed("no glyphs"), "failed to embed font: no glyphs"},
      {RenderError::unknown_font("noto-sans"), "layout references unknown font `noto-sans`"},
      {RenderError::unknown_image("logo.png"), "layout references unknown image asset `logo.png`"},
      {RenderError::image_rejected("a.jpg", "not a JPEG file"), "image asset `a.jpg` was rejected by the PDF backend: not a JPEG file"},
      {RenderError::no_pages(), "layout document has no pages"},
      {RenderError::page_size(0, 841.89), "page size 0x841.89pt is not positive"},
      {RenderError::write("out of memory"), "failed to write PDF bytes: out of memory"},
  };
  // Counts up with the table, so the rows must stay in the order of the enum's values, starting at
  // 0. A new kind needs its row at the matching place.
  int kind = 0;
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.display(), text);
    EXPECT_EQ(static_cast<int>(error.kind), kind++);
  }
}

TEST(Document, RefusesBadSizesAndEmptyDocuments) {
  // Zero, negative, NaN and infinity, each paired with a valid 100 so that one bad side alone must
  // be enough to refuse the page.
  const std::pair<double, double> sizes[] = {{0, 100}, {100, -1}, {std::nan(""), 100}, {100, HUGE_VAL}};
  for (auto [w, h] : sizes) {
    auto doc = Document::create(w, h);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind, RenderError::Kind::PageSize);
  }
  auto doc = Document::create(100, 100);
  ASSERT_TRUE(doc);
  // The size is valid here, so creation succeeds and the lack of pages comes to light only at
  // finish.
  auto pdf = doc->finish();
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().display(), "layout document has no pages");
}

struct Sample {
  std::string pdf;
  std::string path;
};

// Builds the three-page document the tests below share. The name decides only where the bytes are
// saved and never enters the document, which is why two calls with different names can be compared
// byte for byte.
Sample sample(const std::string& name) {
  auto doc = Document::create(595.28, 841.89);
  EXPECT_TRUE(doc);
  auto font = doc->add_font(testing::font_bytes(testing::kJapaneseFont));
  EXPECT_TRUE(font);
  // Holds the shaped glyphs of all pages until after finish, so they outlive each page's run. When
  // the outer vector grows, the inner ones are moved and their glyph buffers stay in place.
  std::vector<std::vector<Glyph>> keep;
  for (int i = 0; i < 3; ++i) {
    Page& p = doc->add_page();
    std::string text = "ページ" + std::to_string(i + 1);
    keep.push_back(testing::shape(testing::kJapaneseFont, text, 12));
    TextRun run;
    run.font = *font;
    run.size = 12;
    run.x = 72;
    run.y = 72;
    run.text = text;
    run.glyphs = keep.back();
    EXPECT_TRUE(p.show_text(run));
    // Only the middle page gets links: one with non-ASCII characters in its address, one with a
    // different scheme.
    if (i == 1) {
      p.link(72, 100, 200, 20, "https://example.com/a?b=c&d=日本");
      p.link(72, 800, 100, 10, "mailto:someone@example.com");
    }
  }
  doc->set_metadata({.title = "請求書 No. 42",
                     .description = "A sample (with parentheses)",
                     .keywords = {"invoice", "請求"},
                     .authors = {"Tavorin", "山田 太郎"},
                     .lang = "ja-JP"});
  auto pdf = doc->finish();
  EXPECT_TRUE(pdf);
  return {*pdf, testing::save(name, *pdf)};
}

TEST(Document, PagesLinksAndMetadata) {
  Sample s = sample("sample.pdf");
  EXPECT_EQ(testing::qpdf_problems(s.path), "");
  // Nine bytes of version line, then a comment of four bytes above 127, which tells other tools
  // that the file is binary.
  EXPECT_EQ(s.pdf.substr(0, 15), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  auto info = tavorin::testing::run("pdfinfo " + tavorin::testing::shell_quote(s.path)).output;
  for (std::string line : {"Title:           請求書 No. 42", "Subject:         A sample (with parentheses)",
                           "Keywords:        invoice, 請求", "Author:          Tavorin, 山田 太郎", "Pages:           3",
                           "Page size:       595.28 x 841.89 pts"})
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  EXPECT_EQ(info.find("CreationDate"), std::string::npos) << "no clock in the file";
  // pdftotext ends each page with a form feed, so this checks the page order as well as the way
  // from glyphs back to characters.
  EXPECT_EQ(testing::pdftotext(s.path), "ページ1\n\n\fページ2\n\n\fページ3\n\n\f");

  std::string json;
  // Dropping spaces and line breaks makes the match independent of qpdf's indentation. It works
  // because none of the entries looked for contains a space.
  for (char c : tavorin::testing::run("qpdf --json --json-key=qpdf " + tavorin::testing::shell_quote(s.path)).output)
    if (c != ' ' && c != '\n') json += c;
  // The first link has y 100 and height 20 on a page 841.89 high, so its rectangle runs from
  // 841.89 - 120 = 721.89 up to 741.89. The non-ASCII characters of its address are expected as
  // percent-encoded UTF-8.
  for (std::string entry : {"\"/URI\":\"u:https://example.com/a?b=c&d=%E6%97%A5%E6%9C%AC\"",
                            "\"/URI\":\"u:mailto:someone@example.com\"",
                            // The rectangles in default user space: y measured from the bottom.
                            "\"/Rect\":[72,721.89,272,741.89]", "\"/Rect\":[72,31.89,172,41.89]", "\"/Lang\":\"u:ja-JP\""})
    EXPECT_NE(json.find(entry), std::string::npos) << entry;
}

TEST(Document, SameInputSameBytesAndIdentifier) {
  Sample a = sample("same-1.pdf"), b = sample("same-2.pdf");
  EXPECT_EQ(a.pdf, b.pdf);
  std::size_t at = a.pdf.find("/ID[<");
  ASSERT_NE(at, std::string::npos);
  // Skips the five characters of the search text and takes 32 hex digits, which is 16 bytes. The
  // second identifier starts two characters after the first, past the closing and opening
  // brackets, and must be equal to it.
  std::string first = a.pdf.substr(at + 5, 32);
  EXPECT_EQ(a.pdf.substr(at + 5 + 32 + 2, 32), first);
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

}  // namespace
}  // namespace tavorin::render_pdf
