#include "tavorin/pdf/objects.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/command.h"

namespace tavorin::pdf {
namespace {

// The cross-reference section of a finished file: the subsection headers in order
// ("first count|"), and the number each in-use entry stands for with the offset it gives.
struct Table {
  std::string subsections;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> entries;
};

Table read_table(const std::string& bytes, std::uint64_t base) {
  Table t;
  const std::size_t at = bytes.rfind("\nxref\n");  // not startxref's
  std::istringstream in(bytes.substr(at + 6));
  std::string line;
  std::uint32_t number = 0;
  while (std::getline(in, line) && line != "trailer") {
    if (line.size() < 18) {
      t.subsections += line + "|";
      number = static_cast<std::uint32_t>(std::stoul(line));
      continue;
    }
    EXPECT_EQ(line.size(), 19u) << line;  // 20 with the newline getline ate
    if (line.substr(11, 7) != "65535 f") t.entries.emplace_back(number, std::stoull(line.substr(0, 10)) - base);
    ++number;
  }
  return t;
}

// Objects written in any order, and an update's new revisions of objects it did not
// number, come out in a table in number order whose every entry points at the object of
// its own number.
TEST(File, TablesListEveryObjectInNumberOrderWhereverItWasWritten) {
  struct Case {
    std::uint64_t base;
    std::uint32_t first;  // 0: a complete file
    std::uint32_t taken;
    std::vector<std::uint32_t> written;  // in writing order
    std::string subsections;
  };
  const Case cases[] = {
      {0, 0, 3, {1, 2, 3}, "0 4|"},
      // The page tree first referred to by its pages, then written after them.
      {0, 0, 4, {2, 3, 4, 1}, "0 5|"},
      {1000, 7, 3, {9, 3, 7, 4, 8}, "3 2|7 3|"},
      {1000, 5, 1, {5}, "5 1|"},
  };
  for (const Case& c : cases) {
    File f = c.first == 0 ? File() : File::update(c.base, c.first);
    f.raw("padding\n");
    for (std::uint32_t i = 0; i < c.taken; ++i) f.take();
    for (std::uint32_t n : c.written) f.dict(Ref{n}, [&](Dict& d) { d.integer("N", n); });
    ASSERT_TRUE(f.finish(Ref{c.written.front()}, [](Dict&) {}));
    const Table t = read_table(f.bytes(), c.base);
    EXPECT_EQ(t.subsections, c.subsections);
    ASSERT_EQ(t.entries.size(), c.written.size());
    for (std::size_t i = 1; i < t.entries.size(); ++i) EXPECT_LT(t.entries[i - 1].first, t.entries[i].first);
    for (const auto& [number, offset] : t.entries) {
      const std::string object = fmt::format("{} 0 obj\n<</N {}>>", number, number);
      EXPECT_EQ(f.bytes().substr(offset, object.size()), object);
    }
    EXPECT_NE(f.bytes().find(fmt::format("trailer\n<</Size {}/Root", (c.first == 0 ? 1 : c.first) + c.taken)),
              std::string::npos);
  }
}

// A file with a fault refuses to finish, naming the first fault and its object, and
// writes no table that would point at what is not there.
TEST(File, FaultsStopTheFileFromFinishing) {
  struct Case {
    std::string what;
    std::function<void(File&)> write;
    FileError error;
  };
  const Case cases[] = {
      {"a dictionary left open with the token writer",
       [](File& f) {
         Ref a = f.take();
         f.dict(a, [](Dict& d) { d.entry("Resources").begin_dict().name("Font"); });
       },
       {FileError::Kind::Unclosed, 1}},
      {"an array left open in a stream's entries",
       [](File& f) {
         f.dict(f.take(), [](Dict&) {});
         f.stream(f.take(), "q Q", "", [](Dict& d) { d.entry("BBox").begin_array().integer(0); });
       },
       {FileError::Kind::Unclosed, 2}},
      {"a reference taken, referred to and never written",
       [](File& f) {
         Ref page = f.take(), tree = f.take(), content = f.take();
         f.dict(page, [&](Dict& d) { d.ref("Parent", tree).ref("Contents", content); });
         f.dict(content, [](Dict&) {});
       },
       {FileError::Kind::Unwritten, 2}},
      {"an object written twice",
       [](File& f) {
         Ref a = f.take();
         f.dict(a, [](Dict&) {});
         f.dict(a, [](Dict&) {});
       },
       {FileError::Kind::Rewritten, 1}},
      {"a number the file did not hand out",
       [](File& f) {
         f.dict(f.take(), [](Dict&) {});
         f.dict(Ref{2}, [](Dict&) {});
       },
       {FileError::Kind::Unnumbered, 2}},
      {"an object begun inside another",
       [](File& f) {
         Ref a = f.take(), b = f.take();
         f.dict(a, [&](Dict&) { f.dict(b, [](Dict&) {}); });
       },
       {FileError::Kind::Nested, 2}},
  };
  for (const Case& c : cases) {
    File f;
    f.header("1.7");
    c.write(f);
    const std::size_t written = f.bytes().size();
    auto done = f.finish(Ref{1}, [](Dict&) {});
    ASSERT_FALSE(done) << c.what;
    EXPECT_EQ(done.error(), c.error) << c.what << ": " << done.error().display();
    EXPECT_EQ(f.bytes().size(), written) << c.what;
  }
  // The texts the renderer passes on name the object.
  EXPECT_EQ((FileError{FileError::Kind::Unwritten, 2}.display()), "object 2 was given a number but never written");
  EXPECT_EQ((FileError{FileError::Kind::Unclosed, 5}.display()), "object 5 ends with an array or a dictionary left open");
}

TEST(File, BuildsAFileQpdfAccepts) {
  File f;
  f.header("1.7");
  const Ref catalog = f.take(), tree = f.take(), page = f.take(), content = f.take(), info = f.take();
  f.dict(page, [&](Dict& d) {
    d.name("Type", "Page").ref("Parent", tree).array("MediaBox", [](Array& a) {
      a.integer(0).integer(0).real(595.28).real(841.89);
    });
    d.ref("Contents", content);
  });
  auto data = flate("0 0 1 rg 10 10 100 50 re f");
  ASSERT_TRUE(data);
  f.stream(content, *data, kFlateDecode);
  f.dict(tree, [&](Dict& d) {
    d.name("Type", "Pages").array("Kids", [&](Array& a) { a.ref(page); }).integer("Count", 1);
  });
  f.dict(info, [](Dict& d) { d.text("Title", "Bonjour \xE6\x97\xA5\xE6\x9C\xAC"); });
  f.dict(catalog, [&](Dict& d) { d.name("Type", "Catalog").ref("Pages", tree); });
  ASSERT_TRUE(f.finish(catalog, [&](Dict& d) { d.ref("Info", info); }));

  auto dir = std::filesystem::temp_directory_path() / fmt::format("tavorin-pdf-file-{}", getpid());
  std::filesystem::create_directories(dir);
  auto path = dir / "file.pdf";
  testing::write_file(path, f.bytes());
  auto check = testing::run("qpdf --check " + testing::shell_quote(path.string()));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
  auto info_out = testing::run("pdfinfo " + testing::shell_quote(path.string()));
  EXPECT_NE(info_out.output.find("Bonjour \xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos) << info_out.output;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavorin::pdf
