#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/fixtures.h"
#include "tavorin/signing/pdf.h"

namespace tavorin::signing::pdf {
namespace {

using testing::bytes;
using testing::make_pdf;
using Kind = SigningError::Kind;

std::string replace_once(std::string s, const std::string& from, const std::string& to) {
  std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Points the final startxref at `offset`, keeping everything else.
std::string with_startxref(const std::string& pdf, const std::string& offset) {
  std::size_t at = pdf.rfind("startxref");
  std::size_t num = at + 10;
  std::size_t end = pdf.find_first_of("\r\n", num);
  return pdf.substr(0, num) + offset + pdf.substr(end);
}

TEST(PdfReader, ReadsAClassicOnePageFile) {
  for (bool crlf : {false, true}) {
    std::string pdf = make_pdf({.crlf = crlf});
    auto doc = Document::read(bytes(pdf));
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(doc->version(), "1.7");
    EXPECT_EQ(doc->revision_count(), 1u);
    EXPECT_EQ(doc->next_object_number(), 9u);
    auto cat = doc->catalog();
    ASSERT_TRUE(cat) << cat.error().display();
    EXPECT_EQ(cat->first, 1u);
    auto page = doc->first_page(cat->second);
    ASSERT_TRUE(page) << page.error().display();
    EXPECT_EQ(page->first, 3u);
    ASSERT_NE(page->second.get("MediaBox"), nullptr);
    EXPECT_EQ(page->second.get("MediaBox")->items.size(), 4u);
  }
}

TEST(PdfReader, FollowsPrevAndTakesTheNewestRevision) {
  std::string pdf = testing::append_update(make_pdf(), 6, "<< /Title (Second title) >>");
  auto doc = Document::read(bytes(pdf));
  ASSERT_TRUE(doc) << doc.error().display();
  EXPECT_EQ(doc->revision_count(), 2u);
  auto info = doc->object(6);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->get("Title")->text, "Second title");
  auto page = doc->first_page(doc->catalog()->second);
  ASSERT_TRUE(page);
}

TEST(PdfReader, FindsTheFirstPageUnderNestedNodes) {
  std::string pdf = make_pdf({.nested_pages = true});
  auto doc = Document::read(bytes(pdf));
  ASSERT_TRUE(doc);
  auto page = doc->first_page(doc->catalog()->second);
  ASSERT_TRUE(page) << page.error().display();
  EXPECT_EQ(page->first, 3u);
}

TEST(PdfReader, ParsesValues) {
  std::string text = "<< /A [1 -2 +3 4.5 (str\\(ing\\)) <48 65 6c6> /N#20ame true null 5 0 R] /B << /C (a(b)c) >> >>";
  std::size_t end = 0;
  auto v = parse_value_at(bytes(text), 0, &end);
  ASSERT_TRUE(v) << v.error().display();
  EXPECT_EQ(end, text.size());
  const Object* a = v->get("A");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->items.size(), 10u);
  EXPECT_EQ(a->items[1].integer, -2);
  EXPECT_EQ(a->items[3].kind, Object::Kind::Real);
  EXPECT_EQ(a->items[4].text, "str(ing)");
  EXPECT_EQ(a->items[5].text, "Hel`");
  EXPECT_EQ(a->items[6].text, "N ame");
  EXPECT_EQ(a->items[9].kind, Object::Kind::Reference);
  EXPECT_EQ(a->items[9].integer, 5);
  EXPECT_EQ(v->get("B")->get("C")->text, "a(b)c");
}

TEST(PdfReader, RefusesHostileValues) {
  struct Case {
    std::string text;
    Kind kind;
  };
  const Case cases[] = {
      {std::string(100, '[') + std::string(100, ']'), Kind::Limit},
      {"<< /A 1 /A 2 >>", Kind::Malformed},
      {"<< /A 1 ", Kind::Malformed},
      {"[1 2", Kind::Malformed},
      {"(unterminated", Kind::Malformed},
      {"<4142 zz>", Kind::Malformed},
      {"<< 1 2 >>", Kind::Malformed},
      {"99999999999999999999", Kind::OutOfRange},
      {"5 1 R", Kind::Unsupported},
      {"9999999 0 R", Kind::OutOfRange},
      {"/A#zz", Kind::Malformed},
      {"}", Kind::Malformed},
  };
  for (const Case& c : cases) {
    auto v = parse_value_at(bytes(c.text), 0, nullptr);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().kind, c.kind) << c.text << ": " << v.error().display();
  }
  std::string wide = "[";
  for (int i = 0; i < 100001; ++i) wide += "1 ";
  wide += "]";
  auto v = parse_value_at(bytes(wide), 0, nullptr);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().display(), "limit exceeded while reading the document: values in one object (cap 100000)");
}

TEST(PdfReader, RefusesUnsupportedStructures) {
  std::string pdf = make_pdf();
  struct Case {
    std::string name;
    std::string pdf;
    Kind kind;
    std::string message;
  };
  std::string xref_stream = "%PDF-1.7\n1 0 obj\n<< /Type /XRef /Size 2 /W [1 2 1] /Length 0 >>\nstream\n\nendstream\nendobj\nstartxref\n9\n%%EOF\n";
  const Case cases[] = {
      {"not a pdf", "hello world, this is text", Kind::NotPdf,
       "not a PDF: the file does not start with a %PDF- version header"},
      {"no version", "%PDF-x\n" + pdf.substr(9), Kind::NotPdf, ""},
      {"xref stream", xref_stream, Kind::Unsupported,
       "unsupported document structure: the cross-reference section at byte 9 is a cross-reference stream, which is not supported"},
      {"encrypted", replace_once(pdf, "/Root 1 0 R", "/Root 1 0 R /Encrypt 6 0 R"), Kind::Unsupported,
       "unsupported document structure: the document is encrypted (/Encrypt)"},
      {"hybrid", replace_once(pdf, "/Root 1 0 R", "/Root 1 0 R /XRefStm 10"), Kind::Unsupported, ""},
      {"generation", replace_once(pdf, "00000 n \n", "00001 n \n"), Kind::Unsupported,
       "unsupported document structure: object 1 has generation 1; only generation 0 is supported"},
      {"no startxref", replace_once(pdf, "startxref", "startxrex"), Kind::Malformed, ""},
      {"startxref past end", with_startxref(pdf, "999999"), Kind::OutOfRange, ""},
      {"prev loop", replace_once(pdf, "/Root 1 0 R", fmt::format("/Root 1 0 R /Prev {}", pdf.rfind("xref\n0 9"))),
       Kind::Malformed, ""},
      {"entry past end", std::string(pdf).replace(pdf.find("xref\n0 9\n") + 29, 10, "0099999999"),
       Kind::OutOfRange, ""},
  };
  for (const Case& c : cases) {
    auto doc = Document::read(bytes(c.pdf));
    ASSERT_FALSE(doc) << c.name;
    EXPECT_EQ(doc.error().kind, c.kind) << c.name << ": " << doc.error().display();
    if (!c.message.empty()) {
      EXPECT_EQ(doc.error().display(), c.message) << c.name;
    }
  }
}

// Every truncation and every startxref value either reads or fails with an error; none
// crashes or reads outside the buffer (the sanitizer build checks the latter).
TEST(PdfReader, SurvivesTruncationAndStartxrefAnywhere) {
  std::string pdf = make_pdf({.annots_indirect = true});
  for (std::size_t n = 0; n < pdf.size(); ++n) {
    std::string cut = pdf.substr(0, n);
    auto doc = Document::read(bytes(cut));
    if (doc) {
      auto cat = doc->catalog();
      if (cat) (void)doc->first_page(cat->second);
    }
  }
  std::size_t good = 0;
  for (std::size_t off = 0; off < pdf.size() + 4; ++off) {
    std::string moved = with_startxref(pdf, std::to_string(off));
    auto doc = Document::read(bytes(moved));
    if (!doc) continue;
    ++good;
    auto cat = doc->catalog();
    if (cat) (void)doc->first_page(cat->second);
  }
  EXPECT_GE(good, 1u);
}

TEST(PdfReader, ObjectLookupChecksTheTable) {
  std::string pdf = make_pdf();
  // Object 5's entry points at object 4.
  std::size_t table = pdf.find("xref\n0 9\n") + 9;
  std::string four = pdf.substr(table + 4 * 20, 10);
  std::string bad = pdf;
  bad.replace(table + 5 * 20, 10, four);
  auto doc = Document::read(bytes(bad));
  ASSERT_TRUE(doc);
  auto o = doc->object(5);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().kind, Kind::Malformed);
  EXPECT_FALSE(doc->object(42));
}

}  // namespace
}  // namespace tavorin::signing::pdf
