// The template's records and its checked parse, through `parse_template`.
#include "tavorin/core/parse/parse_template.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

namespace tavorin::core::parse {
namespace {

using model::Template;
using Located = CoreError::Located;

// The smallest text that parses, placed after a prefix in most root cases. Because it comes last,
// the lines and columns expected of a broken prefix are those of the prefix alone. The prefix must
// end in a newline and must not hold its own `sections`, since a repeated key is refused as a
// duplicate.
const std::string kFlow = "sections:\n  body:\n    type: flow\n";
// The order is the variant index the body route accepts: `type: 1` reads as `rect` and `type: 14`
// as `checkbox`. The text is 169 characters long, so the messages below that quote it pass 200 and
// are cut inside this list, before any position. "sections: unknown variant `Text`, expected " is
// 43 characters, which makes 212 before the position starts.
const std::string kFifteen =
    "one of `text`, `rect`, `line`, `table`, `page_number`, `image`, `container`, `repeat`, `repeat_flow`, "
    "`qr_code`, `list`, `page_break`, `char_grid`, `ellipse`, `checkbox`";

// A detail as the error holds it: at most 200 characters, "…" when cut.
std::string clip(const std::string& s) { return s.size() > 200 ? s.substr(0, 200) + "\u2026" : s; }

// A failed parse is recorded with the text and the error, but does not stop the calling test: it
// goes on with a default Template. Callers that dereference an optional from the result should
// therefore assert on it first, where a failure would leave it empty.
Template must(std::string_view text) {
  auto t = parse_template(text);
  EXPECT_TRUE(t) << text << "\n" << (t ? "" : t.error().display());
  return t ? std::move(*t) : Template{};
}

// The mirror of `must`: an unexpected success is recorded, and the caller gets a default CoreError
// so that its later comparisons still run.
CoreError refused(std::string_view text) {
  auto t = parse_template(text);
  EXPECT_FALSE(t) << text;
  return t ? CoreError{} : t.error();
}

// For refusals that carry a path and a position. Other kinds of CoreError, such as the input cap,
// are not held as Located, so `get_if` gives null and the check prints the error instead. The
// pointer looks into the local `e`, so the record is copied out before returning.
Located located(std::string_view text) {
  CoreError e = refused(text);
  const Located* l = std::get_if<Located>(&e.kind);
  EXPECT_NE(l, nullptr) << text << "\n" << e.display();
  return l ? *l : Located{};
}

// The body `items` list written in flow style.
std::string body_items(std::string_view items) {
  return "sections:\n  body:\n    type: flow\n    items: " + std::string(items) + "\n";
}

// An absent section must equal a default-constructed record, and absent optionals must stay empty
// rather than be filled in with a default.
TEST(TemplateRoot, MinimalTemplateTakesTheDefaults) {
  Template t = must(kFlow);
  EXPECT_FALSE(t.version);
  EXPECT_FALSE(t.name);
  EXPECT_EQ(t.document, model::DocumentMeta{});
  EXPECT_EQ(t.page, geometry::PageSpec{});
  EXPECT_TRUE(t.styles.empty());
  EXPECT_FALSE(t.defaults.locale || t.defaults.currency || t.defaults.style || t.defaults.formats);
  EXPECT_TRUE(t.formats.empty());
  EXPECT_FALSE(t.sections.header);
  EXPECT_FALSE(t.sections.footer);
  EXPECT_EQ(t.sections.body.kind(), model::BodyKind::Flow);
  EXPECT_TRUE(t.sections.body.items().empty());
}

TEST(TemplateRoot, VersionAndName) {
  // An unquoted number is kept as a number, whatever its notation: 0x10 becomes 16.0. A quoted
  // '2', or text that is no number such as 1.0.0, stays a string. Null and an empty value both
  // mean no version.
  EXPECT_EQ(must("version: 2\n" + kFlow).version, (model::Version{2.0}));
  EXPECT_EQ(must("version: 0x10\n" + kFlow).version, (model::Version{16.0}));
  EXPECT_EQ(must("version: 1.5\n" + kFlow).version, (model::Version{1.5}));
  EXPECT_EQ(must("version: '2'\n" + kFlow).version, (model::Version{std::string("2")}));
  EXPECT_EQ(must("version: 1.0.0\n" + kFlow).version, (model::Version{std::string("1.0.0")}));
  EXPECT_FALSE(must("version: ~\n" + kFlow).version);
  EXPECT_FALSE(must("version:\n" + kFlow).version);
  // `name` takes a plain scalar as its text, so 2024 needs no quotes, but null still means absent.
  EXPECT_EQ(must("name: 2024\n" + kFlow).name, "2024");
  EXPECT_FALSE(must("name: null\n" + kFlow).name);
  // A boolean, a list and a map fit neither the number nor the string form. The detail comes
  // without a path prefix or a position, so the path is checked on its own.
  for (std::string_view bad : {"true", "[1]", "{a: 1}"}) {
    Located l = located("version: " + std::string(bad) + "\n" + kFlow);
    EXPECT_EQ(l.path, "version") << bad;
    EXPECT_EQ(l.detail, "data did not match any variant of untagged enum Version") << bad;
  }
}

TEST(TemplateRoot, Refusals) {
  struct Case {
    std::string text;
    std::string path, detail;
    std::uint64_t line, column;
  };
  const Case cases[] = {
      {"Sections:\n  body: {type: flow}\n", "Sections",
       "unknown field `Sections`, expected one of `version`, `name`, `document`, `page`, `styles`, `defaults`, "
       "`formats`, `sections`",
       1, 1},
      {"name: x\nbogus: 1\n" + kFlow, "bogus",
       "unknown field `bogus`, expected one of `version`, `name`, `document`, `page`, `styles`, `defaults`, "
       "`formats`, `sections` at line 2 column 1",
       2, 1},
      {"name: x\n", ".", "missing field `sections`", 1, 1},
      {"sections:\n", "sections", "sections: missing field `body` at line 1 column 10", 1, 10},
      {"sections:\n  header: {}\n", "sections", "sections: missing field `body` at line 2 column 3", 2, 3},
      {"sections:\n  body: {type: flow}\n  bogus: 1\n", "sections.bogus",
       "sections: unknown field `bogus`, expected one of `header`, `body`, `footer` at line 3 column 3", 3, 3},
      {"document: ~\n" + kFlow, "document", "document: invalid type: unit value, expected struct DocumentMeta at line 1 column 11",
       1, 11},
      {"styles: ~\n" + kFlow, "styles", "styles: invalid type: unit value, expected a map at line 1 column 9", 1, 9},
      {"defaults: [1]\n" + kFlow, "defaults",
       "defaults: invalid type: sequence, expected struct TemplateDefaults at line 1 column 11", 1, 11},
      {"formats: 3\n" + kFlow, "formats", "formats: invalid type: integer `3`, expected a map at line 1 column 10", 1, 10},
      {"sections: [1]\n", "sections", "sections: invalid type: sequence, expected struct Sections at line 1 column 11",
       1, 11},
      {"[1]\n", ".", "invalid type: sequence, expected struct Template", 1, 1},
  };
  for (const auto& c : cases) {
    Located l = located(c.text);
    EXPECT_EQ(l.path, c.path) << c.text;
    EXPECT_EQ(l.detail, clip(c.detail)) << c.text;
    EXPECT_EQ(l.line, c.line) << c.text;
    EXPECT_EQ(l.column, c.column) << c.text;
    // The key stays unset even for an unknown root field, whose name is already the path. An
    // unknown key inside an item does fill it, as DeepestLegalNestingEverywhere checks.
    EXPECT_FALSE(l.key);
  }
}

TEST(TemplateRoot, RootValuesAreTypedRecords) {
  // `Alpha:` with no value is an entry with a default style, not a missing entry, so all three
  // names must come out.
  Template t = must("page: {size: A5, margin: 10}\nstyles:\n  zeta: {color: '#000'}\n  Alpha:\n  beta: {}\n" + kFlow);
  EXPECT_EQ(std::get<geometry::NamedSize>(t.page.size.value), geometry::NamedSize::A5);
  EXPECT_EQ(t.page.margin.edges()[0], geometry::Length::pt(10));
  std::vector<std::string> names;
  for (const auto& [n, s] : t.styles) names.push_back(n);
  // Styles are iterated in byte order of their names, not in the order written. Capitals sort
  // before small letters, so zeta, Alpha, beta comes out as Alpha, beta, zeta.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(t.styles.at("zeta").color, "#000");
  EXPECT_EQ(t.styles.at("Alpha"), style::Style{});
  // An empty `page` takes every default: A4 portrait with 25-point margins.
  EXPECT_EQ(must("page:\n" + kFlow).page, geometry::PageSpec{});
}

TEST(Bands, ReadingAndRepeat) {
  Template t = must(
      "sections:\n  header:\n    repeat: first_page\n    height: 30\n    items:\n      - {type: text}\n"
      "  body: {type: flow}\n  footer:\n    items:\n");
  ASSERT_TRUE(t.sections.header);
  EXPECT_EQ(t.sections.header->repeat, model::Repeat::FirstPage);
  EXPECT_EQ(t.sections.header->height, 30.0);
  EXPECT_EQ(t.sections.header->items.size(), 1u);
  // A footer whose `items:` has no value is still a present band with an empty list, unlike a
  // header that is itself empty or null, which counts as absent below.
  ASSERT_TRUE(t.sections.footer);
  EXPECT_FALSE(t.sections.footer->repeat);
  EXPECT_TRUE(t.sections.footer->items.empty());
  // The lists come in the order header, body, footer, and an absent band is left out instead of
  // giving an empty entry. Each entry points at the template's own vector, so the result is usable
  // only while the template is alive.
  auto lists = t.sections.item_lists();
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].prefix, "sections.header.items");
  EXPECT_EQ(lists[0].items, &t.sections.header->items);
  EXPECT_EQ(lists[1].prefix, "sections.body.items");
  EXPECT_EQ(lists[2].prefix, "sections.footer.items");

  // Null, an empty value and no key at all must be indistinguishable: no header, and the body's
  // list is the only one returned.
  for (std::string_view none : {"  header: ~\n", "  header:\n", ""}) {
    Template n = must("sections:\n" + std::string(none) + "  body: {type: absolute}\n");
    EXPECT_FALSE(n.sections.header) << none;
    auto l = n.sections.item_lists();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].prefix, "sections.body.items");
  }
  // A variant may also be written as a local tag with no value, and reads the same as the plain
  // word.
  EXPECT_EQ(must("sections:\n  header: {repeat: !last_page }\n  body: {type: flow}\n").sections.header->repeat,
            model::Repeat::LastPage);

  struct Case {
    std::string band;
    std::string path, detail;
  };
  const Case cases[] = {
      {"[1]", "sections.header", "sections.header: invalid type: sequence, expected struct Band at line 2 column 11"},
      {"{repeat: Every_page}", "sections.header.repeat",
       "sections.header.repeat: unknown variant `Every_page`, expected one of `every_page`, `first_page`, "
       "`except_first_page`, `last_page` at line 2 column 20"},
      {"{height: '30'}", "sections.header.height",
       "sections.header.height: invalid type: string \"30\", expected f64 at line 2 column 20"},
      {"{items: ~}", "sections.header.items",
       "sections.header.items: invalid type: unit value, expected a sequence at line 2 column 19"},
      {"{items: 3}", "sections.header.items",
       "sections.header.items: invalid type: integer `3`, expected a sequence at line 2 column 19"},
  };
  for (const auto& c : cases) {
    Located l = located("sections:\n  header: " + c.band + "\n  body: {type: flow}\n");
    EXPECT_EQ(l.path, c.path) << c.band;
    EXPECT_EQ(l.detail, c.detail) << c.band;
  }
}

TEST(DocumentMeta, Reading) {
  // Inside `keywords` an unquoted null is the text "null", while `description: ~` is an absent
  // value. The language is kept as written, without a check that it exists, and an empty
  // `authors:` is an empty list.
  Template t = must("document:\n  title: 2024\n  description: ~\n  keywords: [a, 3, null]\n  language: xx-nowhere\n"
                    "  authors:\n" +
                    kFlow);
  EXPECT_EQ(t.document.title, "2024");
  EXPECT_FALSE(t.document.description);
  EXPECT_EQ(t.document.keywords, (std::vector<std::string>{"a", "3", "null"}));
  EXPECT_EQ(t.document.language, "xx-nowhere");
  EXPECT_TRUE(t.document.authors.empty());
  // An empty `document:` takes the defaults, whereas a written `~` is refused in
  // TemplateRoot.Refusals.
  EXPECT_EQ(must("document:\n" + kFlow).document, model::DocumentMeta{});

  struct Case {
    std::string doc;
    std::string path, detail;
  };
  // The value starts at column 11. An unknown field is positioned at its key, column 12, and its
  // detail is prefixed with `document` only, although the path also names the field. A wrong value
  // is positioned at the value and prefixed with its full path: in `{keywords: [a, b, {c: 1}]}`
  // the map is at column 29.
  const Case cases[] = {
      {"x", "document", "document: invalid type: string \"x\", expected struct DocumentMeta at line 1 column 11"},
      {"[a]", "document", "document: invalid type: sequence, expected struct DocumentMeta at line 1 column 11"},
      {"{subject: s}", "document.subject",
       "document: unknown field `subject`, expected one of `title`, `description`, `keywords`, `language`, `authors` "
       "at line 1 column 12"},
      {"{Title: s}", "document.Title",
       "document: unknown field `Title`, expected one of `title`, `description`, `keywords`, `language`, `authors` at "
       "line 1 column 12"},
      {"{title: [a]}", "document.title", "document.title: invalid type: sequence, expected a string at line 1 column 19"},
      {"{keywords: ~}", "document.keywords",
       "document.keywords: invalid type: unit value, expected a sequence at line 1 column 22"},
      {"{keywords: one}", "document.keywords",
       "document.keywords: invalid type: string \"one\", expected a sequence at line 1 column 22"},
      {"{keywords: [a, b, {c: 1}]}", "document.keywords[2]",
       "document.keywords[2]: invalid type: map, expected a string at line 1 column 29"},
  };
  for (const auto& c : cases) {
    Located l = located("document: " + c.doc + "\n" + kFlow);
    EXPECT_EQ(l.path, c.path) << c.doc;
    EXPECT_EQ(l.detail, c.detail) << c.doc;
  }
}

TEST(Defaults, ReadingAndFormatRefs) {
  Template t = must(
      "defaults:\n  locale: en-US\n  currency: 12\n  style: {fontSize: 9}\n  formats:\n    date: yyyy-MM-dd\n"
      "    datetime: {pattern: 'yyyy HH:mm'}\n    currency: ~\n    percentage:\n" +
      kFlow);
  EXPECT_EQ(t.defaults.locale, "en-US");
  EXPECT_EQ(t.defaults.currency, "12");
  ASSERT_TRUE(t.defaults.style);
  ASSERT_TRUE(t.defaults.formats);
  const auto& f = *t.defaults.formats;
  ASSERT_TRUE(f.date);
  // A bare string is a reference to a format by name, even when it looks like a pattern. Only a
  // mapping or a one-element list gives an inline format.
  EXPECT_EQ(*f.date->name(), "yyyy-MM-dd");
  EXPECT_EQ(f.datetime->inline_format()->pattern, "yyyy HH:mm");
  // Left out, written as `~` and left empty all end as no reference: `number` is never mentioned,
  // `currency` is null and `percentage` has no value.
  EXPECT_FALSE(f.number);
  EXPECT_FALSE(f.currency);
  EXPECT_FALSE(f.percentage);
  EXPECT_FALSE(f.quantity);
  EXPECT_FALSE(must("defaults:\n" + kFlow).defaults.formats);
  EXPECT_FALSE(must("defaults: {formats: }\n" + kFlow).defaults.formats);
  EXPECT_FALSE(must("defaults: {style: ~}\n" + kFlow).defaults.style);
  // Reads the same field from two spellings and compares the results. The list form holds the
  // record's fields in order, so `[yyyy-MM-dd]` is the same inline format as `{pattern:
  // yyyy-MM-dd}`.
  auto same = [&](std::string_view a, std::string_view b) {
    auto x = must("defaults: {formats: {date: " + std::string(a) + "}}\n" + kFlow).defaults.formats->date;
    auto y = must("defaults: {formats: {date: " + std::string(b) + "}}\n" + kFlow).defaults.formats->date;
    EXPECT_EQ(x, y) << a << " / " << b;
  };
  same("{pattern: yyyy-MM-dd}", "[yyyy-MM-dd]");
  EXPECT_EQ(*must("defaults: {formats: {date: \"yyyy-MM-dd\"}}\n" + kFlow).defaults.formats->date->name(), "yyyy-MM-dd");

  // A reference is stricter than the other text fields: 12 and true are not taken as names, and
  // `{pattern: 12}` is refused, though `defaults.currency` and a named format's pattern both
  // accept 12 as text. The path names `date`, but the detail is prefixed with `defaults.formats`
  // and positioned at the `date` key, not at its value.
  for (std::string_view bad : {"{}", "[]", "[a, b]", "12", "true", "{pattern: 12}", "{pattern: p, x: 1}", "[0.00]"}) {
    Located l = located("defaults:\n  formats:\n    date: " + std::string(bad) + "\n" + kFlow);
    EXPECT_EQ(l.path, "defaults.formats.date") << bad;
    EXPECT_EQ(l.detail, "defaults.formats: data did not match any variant of untagged enum FormatRef at line 3 column 5")
        << bad;
  }
  Located k = located("defaults: {region: x}\n" + kFlow);
  EXPECT_EQ(k.path, "defaults.region");
  EXPECT_EQ(k.detail,
            "defaults: unknown field `region`, expected one of `locale`, `currency`, `style`, `formats` at line 1 column 12");
  Located ff = located("defaults: {formats: {time: x}}\n" + kFlow);
  EXPECT_EQ(ff.path, "defaults.formats.time");
  Located fs = located("defaults: {formats: [x]}\n" + kFlow);
  EXPECT_EQ(fs.detail, "defaults.formats: invalid type: sequence, expected struct FormatDefaults at line 1 column 21");
}

TEST(NamedFormats, ReadingSortedByName) {
  // The order of `type` and `pattern` does not matter, a pattern of 12 becomes the text "12", and
  // the type may be written as a local tag. As with styles, the names then come out in byte order:
  // Day, abc, zed.
  Template t = must("formats:\n  zed: {type: date, pattern: d}\n  Day: {pattern: 12, type: datetime}\n  abc:\n"
                    "    type: !date\n    pattern: p\n" +
                    kFlow);
  std::vector<std::string> names;
  for (const auto& [n, f] : t.formats) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"Day", "abc", "zed"}));
  EXPECT_EQ(t.formats.at("Day"), (model::NamedFormat{model::NamedFormatKind::Datetime, "12"}));
  EXPECT_EQ(t.formats.at("abc").type, model::NamedFormatKind::Date);

  struct Case {
    std::string format;
    std::string path, detail;
  };
  // The value starts at column 14, after `formats: {f: `. An empty value is refused like a mapping
  // without fields, and when both fields are missing `type` is the one reported. An unknown field
  // is positioned at its key, so `lang` is at column 39.
  const Case cases[] = {
      {"{pattern: p}", "formats.f", "formats.f: missing field `type` at line 1 column 14"},
      {"", "formats.f", "formats.f: missing field `type` at line 1 column 14"},
      {"{type: date}", "formats.f", "formats.f: missing field `pattern` at line 1 column 14"},
      {"{type: time, pattern: p}", "formats.f.type",
       "formats.f.type: unknown variant `time`, expected `date` or `datetime` at line 1 column 21"},
      {"{type: date, pattern: p, lang: x}", "formats.f.lang",
       "formats.f: unknown field `lang`, expected `type` or `pattern` at line 1 column 39"},
      {"[date, p]", "formats.f", "formats.f: invalid type: sequence, expected struct NamedFormat at line 1 column 14"},
  };
  for (const auto& c : cases) {
    Located l = located("formats: {f: " + c.format + "}\n" + kFlow);
    EXPECT_EQ(l.path, c.path) << c.format;
    EXPECT_EQ(l.detail, c.detail) << c.format;
  }
}

TEST(Body, KindsAndForms) {
  struct Case {
    std::string body;
    model::BodyKind kind;
    std::size_t items;
  };
  // A body may be a mapping, with `type` in any place, or a list that starts with the kind and
  // goes on with that kind's fields in order. For `flow` these are box, gap and items; for
  // `absolute` only items. Fields left off the end take their defaults, so `[flow]` is an empty
  // flow body, and `~` skips a field in the middle.
  const Case cases[] = {
      {"{type: flow}", model::BodyKind::Flow, 0},
      {"{type: absolute}", model::BodyKind::Absolute, 0},
      {"{items: [{type: text}], type: absolute}", model::BodyKind::Absolute, 1},
      {"[flow]", model::BodyKind::Flow, 0},
      {"[flow, ~, ~, [[text]]]", model::BodyKind::Flow, 1},
      {"[absolute, [[rect, ~, ~, {}], [line, ~, ~, {x: 0, y: 0}, {x: 1, y: 1}]]]", model::BodyKind::Absolute, 2},
      {"{type: flow, box: ~, gap: ~}", model::BodyKind::Flow, 0},
      {"{type: 'flow', box: {x: 1, y: 2, w: 3, h: 4}, gap: 5}", model::BodyKind::Flow, 0},
  };
  for (const auto& c : cases) {
    Template t = must("sections:\n  body: " + c.body + "\n");
    EXPECT_EQ(t.sections.body.kind(), c.kind) << c.body;
    EXPECT_EQ(t.sections.body.items().size(), c.items) << c.body;
  }
  Template with_box = must("sections:\n  body: {type: flow, box: {x: 1, y: 2, w: 3, h: 4mm}, gap: 5}\n");
  // `flow` refers into `with_box`, so the template has to be a named object and not the temporary
  // that `must` returns.
  const auto& flow = std::get<model::FlowBody>(with_box.sections.body.value);
  ASSERT_TRUE(flow.box);
  EXPECT_EQ(flow.box->x, geometry::Length::pt(1));
  // A length keeps the unit it was written with: 4mm stays 4 millimetres and is not converted,
  // while a bare number is in points.
  EXPECT_EQ(geometry::debug_text(flow.box->h), "Physical(4.0, Mm)");
  EXPECT_EQ(flow.gap, geometry::Length::pt(5));
  EXPECT_FALSE(std::get<model::FlowBody>(must("sections:\n  body: {type: flow, box: ~}\n").sections.body.value).box);
}

TEST(Body, Refusals) {
  struct Case {
    std::string body;
    std::string path, detail;
  };
  const Case cases[] = {
      {"{type: grid}", "sections.body.type",
       "sections.body.type: unknown variant `grid`, expected `flow` or `absolute` at line 2 column 16"},
      {"{type: 0}", "sections.body.type",
       "sections.body.type: unknown variant `0`, expected `flow` or `absolute` at line 2 column 16"},
      {"{type: [flow]}", "sections.body.type",
       "sections.body.type: invalid type: sequence, expected variant identifier at line 2 column 16"},
      {"[{a: 1}]", "sections.body[0]",
       "sections.body[0]: invalid type: map, expected variant identifier at line 2 column 10"},
      {"{items: []}", "sections.body", "sections.body: missing field `type` at line 2 column 9"},
      {"[]", "sections.body", "sections.body: missing field `type` at line 2 column 9"},
      {"flow", "sections.body",
       "sections.body: invalid type: string \"flow\", expected internally tagged enum Body at line 2 column 9"},
      {"", "sections.body",
       "sections.body: invalid type: unit value, expected internally tagged enum Body at line 2 column 8"},
      {"!x {type: flow}", "sections.body",
       "sections.body: invalid type: enum, expected internally tagged enum Body at line 2 column 9"},
      // Everything read from the body's content is positioned at the `sections` mapping.
      {"{type: absolute, box: {}}", "sections.body",
       "sections: unknown field `box`, expected `items` at line 2 column 3"},
      {"{type: flow, width: 1}", "sections.body",
       "sections: unknown field `width`, expected one of `box`, `gap`, `items` at line 2 column 3"},
      {"[absolute, [], []]", "sections.body",
       "sections: invalid length 2, expected 1 element in sequence at line 2 column 3"},
      {"[flow, ~, ~, [], 1]", "sections.body",
       "sections: invalid length 4, expected 3 elements in sequence at line 2 column 3"},
      {"{type: flow, items: ~}", "sections.body",
       "sections: invalid type: unit value, expected a sequence at line 2 column 3"},
      {"{type: flow, items: }", "sections.body",
       "sections: invalid type: unit value, expected a sequence at line 2 column 3"},
      // A local tag fails while the body is captured, at its exact path.
      {"{type: flow, box: {x: !big 1}}", "sections.body.box.x",
       "sections.body.box.x: untagged and internally tagged enums do not support enum input at line 2 column 31"},
  };
  for (const auto& c : cases) {
    Located l = located("sections:\n  body: " + c.body + "\n");
    EXPECT_EQ(l.path, c.path) << c.body;
    EXPECT_EQ(l.detail, c.detail) << c.body;
  }
}

TEST(Items, KindsTagsAndForms) {
  // Covers the ways an item can be spelled: `type` after other fields, `type` as an index counted
  // from zero, and the list form with the kind first and the id second. Conditions and data
  // references have a list form too, so `[flag, true]` is the key `flag` with `equals` true, and
  // `data: [k]` has the key `k`.
  Template t = must(body_items(
      "[{id: a, type: text}, {type: 1, box: {}}, [line, b, ~, {x: 0, y: 0}, {x: 1, y: 1}], {type: table, visible: "
      "{key: show}, data: {key: rows}, columns: []}, {type: page_break, visible: [flag, true]}, {type: repeat_flow, id: "
      "~, data: [k], item: {}}, {type: checkbox}]"));
  const auto& items = t.sections.body.items();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].kind(), model::ItemKind::Text);
  EXPECT_EQ(std::get<model::TextItem>(items[0].value).id, "a");
  EXPECT_EQ(items[1].kind(), model::ItemKind::Rect);
  EXPECT_EQ(items[2].kind(), model::ItemKind::Line);
  EXPECT_EQ(std::get<model::LineItem>(items[2].value).id, "b");
  EXPECT_EQ(items[3].kind(), model::ItemKind::Table);
  // `visible()` returns null for an item without a condition, as items[5] shows, so the pointer is
  // asserted before it is read.
  ASSERT_NE(items[3].visible(), nullptr);
  EXPECT_EQ(items[3].visible()->key, "show");
  // A table is held in the variant through a `unique_ptr`, unlike the text, line and repeat_flow
  // items read here, which are held directly.
  EXPECT_EQ(std::get<std::unique_ptr<model::TableItem>>(items[3].value)->data.key, "rows");
  ASSERT_NE(items[4].visible(), nullptr);
  EXPECT_EQ(items[4].visible()->equals, json::Value(true));
  EXPECT_EQ(items[5].kind(), model::ItemKind::RepeatFlow);
  EXPECT_EQ(items[5].visible(), nullptr);
  const auto& rf = std::get<model::RepeatFlowItem>(items[5].value);
  EXPECT_FALSE(rf.id);
  EXPECT_EQ(rf.data.key, "k");
  EXPECT_EQ(items[6].kind(), model::ItemKind::Checkbox);
  EXPECT_EQ(must(body_items("[{type: 14}]")).sections.body.items()[0].kind(), model::ItemKind::Checkbox);
  EXPECT_EQ(must(body_items("[{type: text, visible: ~}]")).sections.body.items()[0].visible(), nullptr);
}

TEST(Items, RefusalsInTheBody) {
  // `key` defaults to unset, so a row gives it only when it expects the error to name one.
  struct Case {
    std::string items;
    std::string path, detail;
    std::optional<std::string> key = std::nullopt;
  };
  // Positioned at the `sections` mapping (line 2 column 3); the locator names the item
  // when the value tree gives the same failure.
  const Case cases[] = {
      {"[{type: text}, {type: Text}]", "sections.body.items[1]",
       "sections: unknown variant `Text`, expected " + kFifteen + " at line 2 column 3"},
      {"[{type: 15}]", "sections.body",
       "sections: invalid value: integer `15`, expected variant index 0 <= i < 15 at line 2 column 3"},
      // The value tree refuses the tag the same way: the locator names the item.
      {"[{type: -1}]", "sections.body.items[0]",
       "sections: invalid type: integer `-1`, expected variant identifier at line 2 column 3"},
      {"[text]", "sections.body.items[0]",
       "sections: invalid type: string \"text\", expected internally tagged enum Item at line 2 column 3"},
      {"[~]", "sections.body.items[0]",
       "sections: invalid type: unit value, expected internally tagged enum Item at line 2 column 3"},
      {"[[]]", "sections.body.items[0]", "sections: missing field `type` at line 2 column 3"},
      {"[{id: a}]", "sections.body.items[0]", "sections: missing field `type` at line 2 column 3"},
      {"[{type: {text: ~}}]", "sections.body.items[0]",
       "sections: invalid type: map, expected variant identifier at line 2 column 3"},
      {"[{type: text}, {type: text}, {type: rect, id: 12}]", "sections.body.items[2]",
       "sections: invalid type: integer `12`, expected a string at line 2 column 3"},
      {"[{type: text, visible: {key: k, colr: 1}}]", "sections.body.items[0]",
       "sections: unknown field `colr`, expected one of `key`, `equals`, `scope`, `collapse` at line 2 column 3"},
      {"[{type: text, visible: {equals: 1}}]", "sections.body.items[0]",
       "sections: missing field `key` at line 2 column 3"},
      {"[{type: text, visible: {key: k, equals: [1]}}]", "sections.body.items[0]",
       "sections: `equals` must be a string, number, or boolean at line 2 column 3"},
      {"[{type: !text }]", "sections.body.items[0].type",
       "sections.body.items[0].type: untagged and internally tagged enums do not support enum input at line 4 column "
       "20"},
  };
  for (const auto& c : cases) {
    Located l = located(body_items(c.items));
    EXPECT_EQ(l.path, c.path) << c.items;
    EXPECT_EQ(l.detail, clip(c.detail)) << c.items;
    EXPECT_EQ(l.key, c.key) << c.items;
    bool found = c.path.find("items[") != std::string::npos && c.path.find(".type") == std::string::npos;
    EXPECT_EQ(l.line, found ? 0u : l.line) << c.items;
  }
}

TEST(Items, BufferedFailuresArePositionedAtTheEnclosingStreamedCollection) {
  // A body item's failure reports the position of the `sections` mapping, its first key.
  std::string text = "name: x\n\nsections:\n\n    body:\n      type: flow\n      items:\n        - {type: text, id: 1}\n";
  CoreError e = refused(text);
  const auto& l = std::get<Located>(e.kind);
  EXPECT_EQ(l.path, "sections.body.items[0]");
  EXPECT_EQ(l.detail, "sections: invalid type: integer `1`, expected a string at line 5 column 5");
  // With a fault the position is dropped from the error itself.
  EXPECT_EQ(l.line, 0u);
  EXPECT_EQ(l.column, 0u);
  // Without one, the error keeps the reader's position: the `sections` mapping.
  Located body = located("sections:\n  footer: {}\n  body: {type: flow, gap: 1, extra: 2}\n");
  // The path stops at the body because the fault is in the body's own field `extra`, not in an
  // item, and the position survives.
  EXPECT_EQ(body.path, "sections.body");
  EXPECT_EQ(body.line, 2u);
  EXPECT_EQ(body.column, 3u);
  // A band item's record failure reports the position of the band's `items` list.
  Located band = located("sections:\n  header:\n    items:\n      - {type: text, id: [1]}\n  body: {type: flow}\n");
  EXPECT_EQ(band.path, "sections.header.items[0]");
  EXPECT_EQ(band.detail, "sections.header.items: invalid type: sequence, expected a string at line 4 column 7");
}

TEST(Items, BandItemsAreOpenedOnTheStreamedRoute) {
  auto header = [](std::string_view items) {
    return "sections:\n  header:\n    items: " + std::string(items) + "\n  body: {type: flow}\n";
  };
  Template t = must(header("[{type: 'text'}, [rect, ~, ~, {}], {id: x, type: ellipse}]"));
  ASSERT_EQ(t.sections.header->items.size(), 3u);
  EXPECT_EQ(t.sections.header->items[2].kind(), model::ItemKind::Ellipse);
  // On the streamed route an unknown local tag on the kind is ignored and the word after it is
  // used. In a captured body a local tag there is refused.
  EXPECT_EQ(must(header("[{type: !foo rect, box: {}}]")).sections.header->items[0].kind(), model::ItemKind::Rect);
  struct Case {
    std::string items;
    std::string path, detail;
  };
  // `{type: 1}` is refused here but is a `rect` in a body. Positions are exact on this route: in
  // `[{type: text}, 5]` the 5 is at column 27. The loop below compares the detail as given, so a
  // row whose message passes 200 characters must call `clip` itself.
  const Case cases[] = {
      // Streamed, the tag is the text as written: 1 is no position.
      {"[{type: 1}]", "sections.header.items[0].type",
       clip("sections.header.items[0].type: unknown variant `1`, expected " + kFifteen + " at line 3 column 21")},
      {"[{type: true}]", "sections.header.items[0].type",
       clip("sections.header.items[0].type: unknown variant `true`, expected " + kFifteen + " at line 3 column 21")},
      // The value tree gives the same failure: the locator names the item.
      {"[[[text]]]", "sections.header.items[0]",
       "sections.header.items[0][0]: invalid type: sequence, expected variant identifier at line 3 column 14"},
      {"[{type: text}, 5]", "sections.header.items[1]",
       "sections.header.items[1]: invalid type: integer `5`, expected internally tagged enum Item at line 3 column 27"},
      {"[{id: i}]", "sections.header.items[0]", "sections.header.items[0]: missing field `type` at line 3 column 13"},
      {"[!x {type: text}]", "sections.header.items[0]",
       "sections.header.items[0]: invalid type: enum, expected internally tagged enum Item at line 3 column 13"},
      {"[{type: text, style: {c: !x 1}}]", "sections.header.items[0].style.c",
       "sections.header.items[0].style.c: untagged and internally tagged enums do not support enum input at line 3 "
       "column 37"},
  };
  for (const auto& c : cases) {
    Located l = located(header(c.items));
    EXPECT_EQ(l.path, c.path) << c.items;
    EXPECT_EQ(l.detail, c.detail) << c.items;
    EXPECT_FALSE(l.key);
  }
  // A band's empty `items` is the empty list; a body's is refused.
  EXPECT_TRUE(must("sections:\n  header:\n    items:\n  body: {type: flow}\n").sections.header->items.empty());
}

TEST(Pipeline, GuardsInOrder) {
  struct Case {
    std::string text;
    std::string display;
  };
  // Each guard runs before the template is read into records, so `a: .nan` is reported as
  // non-finite and not as an unknown field `a`. A non-finite mapping key counts like a value. The
  // displayed text is compared because these errors do not all hold a path and a position.
  const Case cases[] = {
      {"", "failed to parse YAML/JSON: EOF while parsing a value"},
      {"# nothing\n", "failed to parse YAML/JSON: EOF while parsing a value"},
      {"sections: 1\nsections: 2\n", "failed to parse YAML/JSON: duplicate entry with key \"sections\" at line 2 column 1"},
      {"a: .nan\n" + kFlow, "template contains non-finite numbers (NaN/Infinity), which are not allowed"},
      {".inf: 1\n" + kFlow, "template contains non-finite numbers (NaN/Infinity), which are not allowed"},
      // NaN before a key that is not text.
      {"{3: .nan}", "template contains non-finite numbers (NaN/Infinity), which are not allowed"},
      {"sections:\n  body: {type: flow, 3: x}\n",
       "failed to parse template at `sections.body`: mapping key `3` is not a string; every template key must be one "
       "(quote it if it is a name)"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.text).display(), c.display) << c.text;
  // A key that is not text before too-deep nesting.
  std::string deep = "sections:\n  body:\n    type: flow\n    items: [";
  // Forty containers are more than the 32 allowed, and the bad key `1` comes after them in the
  // text. The key must still be the failure reported, which fixes the order of the two guards and
  // not just which fault is met first.
  for (int i = 0; i < 40; ++i) deep += "{type: container, items: [";
  for (int i = 0; i < 40; ++i) deep += "]}";
  deep += "]\n    1: x\n";
  EXPECT_NE(refused(deep).display().find("mapping key `1` is not a string"), std::string::npos);
}

TEST(Pipeline, SizeCapBoundary) {
  // The trailing `#` opens a comment that swallows the padding, so the text grows to any size and
  // stays the minimal template.
  std::string text = kFlow + "#";
  // Exactly 16777216 bytes must pass. The one byte added below makes 16777217, the first size
  // refused.
  text.resize(kInputCap, 'x');
  EXPECT_TRUE(parse_template(text));
  text.push_back('x');
  CoreError e = refused(text);
  EXPECT_EQ(e.display(), "template is 16777217 bytes, over the 16777216-byte input cap");
  auto d = e.to_diagnostic();
  // The diagnostic's `detail` argument is worded apart from the displayed error: it drops
  // "template is" and the word "input".
  EXPECT_EQ(std::get<std::string>(d.args.at("detail")), "16777217 bytes, over the 16777216-byte cap");
}

TEST(Pipeline, NestingOf33ListsPassesAnd34Fails) {
  // Writes n containers inside each other around an empty list, which gives n + 1 levels of lists:
  // 33 for `nest(32)` and 34 for `nest(33)`.
  auto nest = [](int n) {
    std::string s = "sections:\n  body:\n    type: flow\n    items: ";
    for (int i = 0; i < n; ++i) s += "[{type: container, items: ";
    s += "[]";
    for (int i = 0; i < n; ++i) s += "}]";
    return s + "\n";
  };
  // The body's list is the first level: 32 containers hold 33 levels of lists.
  EXPECT_TRUE(parse_template(nest(32)));
  CoreError e = refused(nest(33));
  // The path names the 33rd container, so it has 33 `items[0]` steps: one in the start and 32 from
  // the loop. At 310 characters it is still expected whole, unlike the path of a located parse
  // error, which is clipped.
  std::string path = "sections.body.items[0]";
  for (int i = 1; i < 33; ++i) path += ".items[0]";
  EXPECT_EQ(e.display(), "template containers nest deeper than 32 levels at `" + path + "`");
  auto d = e.to_diagnostic();
  // Depth has a code of its own instead of ParseError. The diagnostic's message leaves the path
  // out, since `path` carries it.
  EXPECT_EQ(d.code, diagnostics::DiagnosticCode::ContainerDepthExceeded);
  EXPECT_EQ(d.path, path);
  EXPECT_EQ(d.message, "containers nest deeper than 32 levels");
}

// The deepest legal nesting, with a style and a box at every level, read on a thread
// with a 1 MiB stack (hosts call from threads with small stacks), both when it reads
// and when its innermost item fails and the fault locator walks down to it.
TEST(Pipeline, DeepestContainersFitASmallStack) {
  struct Job {
    std::string text;
    bool read = false;
    std::string path;
  };
  // Writes 32 containers around `inner`, which is itself a list and so makes the 33rd and last
  // legal level.
  auto nest = [](std::string_view inner) {
    std::string s = "sections:\n  body:\n    type: flow\n    items: ";
    for (int i = 0; i < 32; ++i) s += "[{type: container, style: {color: '#000'}, box: {w: 10, padding: 1}, items: ";
    s += inner;
    for (int i = 0; i < 32; ++i) s += "}]";
    return s + "\n";
  };
  // Runs one parse on its own thread and waits for it. The job is shared by pointer, so it must
  // outlive the thread, and its results may be read only after the join. The fatal assertion
  // inside leaves only this lambda, which returns nothing as gtest requires, and not the test.
  auto run = [](Job& job) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    // It captures nothing, so it converts to the plain function pointer `pthread_create` takes;
    // the job travels through the `void*` instead.
    auto body = [](void* p) -> void* {
      auto* j = static_cast<Job*>(p);
      auto t = parse_template(j->text);
      j->read = t.has_value();
      // Expects a located error. Any other kind would make `std::get` throw inside the thread,
      // which ends the whole test program.
      if (!t) j->path = std::get<Located>(t.error().kind).path;
      return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  };
  Job ok;
  ok.text = nest("[{type: text, text: hi}]");
  run(ok);
  EXPECT_TRUE(ok.read);
  Job bad;
  bad.text = nest("[{type: text, bogus: 1}]");
  run(bad);
  EXPECT_FALSE(bad.read);
  std::string path = "sections.body.items[0]";
  // 32 containers and the failing text item make 33 steps, or 310 characters, so the expected path
  // is the first 200 and the ellipsis.
  for (int i = 0; i < 32; ++i) path += ".items[0]";
  EXPECT_EQ(bad.path, clip(path));  // a located path is clipped like any quoted text
}

TEST(Pipeline, FailureElsewhereFirstKeepsTheTrackerPath) {
  // A bad `document` before `sections` stops typed reading there: the broken item's
  // failure is not the typed one.
  Located first = located("document: {bogus: 1}\nsections:\n  body: {type: flow, items: [{type: x}]}\n");
  // The position is kept because the reported fault is the one typed reading stopped at: `bogus`
  // at column 12, after `document: {`.
  EXPECT_EQ(first.path, "document.bogus");
  EXPECT_EQ(first.line, 1u);
  EXPECT_EQ(first.column, 12u);
  Located second = located("sections:\n  body: {type: flow, items: [{type: x}]}\ndocument: {bogus: 1}\n");
  // With the order swapped the broken item is met first, so the locator names it and the position
  // is cleared to 0.
  EXPECT_EQ(second.path, "sections.body.items[0]");
  EXPECT_EQ(second.line, 0u);
}

TEST(Pipeline, OneDiagnosticPerFailure) {
  CoreError e = refused(body_items("[{type: text}, {type: text, visible: {key: k, colr: 1}}]"));
  auto d = e.to_diagnostic();
  EXPECT_EQ(d.code, diagnostics::DiagnosticCode::ParseError);
  EXPECT_EQ(d.path, "sections.body.items[1]");
  EXPECT_EQ(std::get<std::string>(d.args.at("what")), "template");
  EXPECT_EQ(d.args.count("key"), 0u);
  // With the position cleared, `line` is left out of the arguments rather than given as 0.
  EXPECT_EQ(d.args.count("line"), 0u);
  // The first 56 characters reach two letters into the detail, enough to show that the path is
  // followed by the `sections: ` prefix.
  EXPECT_EQ(d.message.substr(0, 56), "failed to parse template at `sections.body.items[1]`: se");
  CoreError at = refused("sections:\n  body: {type: flow}\n  extra: 1\n");
  auto da = at.to_diagnostic();
  // Line and column are held as doubles in the arguments, so they are read and compared as such.
  EXPECT_EQ(std::get<double>(da.args.at("line")), 3.0);
  EXPECT_EQ(std::get<double>(da.args.at("column")), 3.0);
  EXPECT_EQ(da.path, "sections.extra");
  CoreError y = refused("a: [");
  auto dy = y.to_diagnostic();
  // Text that is not valid YAML is reported as "input", not "template". Its `path` argument is
  // present but empty, while the diagnostic's own path is unset.
  EXPECT_EQ(std::get<std::string>(dy.args.at("what")), "input");
  EXPECT_EQ(std::get<std::string>(dy.args.at("path")), "");
  EXPECT_FALSE(dy.path);
}

TEST(Pipeline, DeepestLegalNestingEverywhere) {
  // 256 levels counted from the root in styles, a band item, a body item and a
  // condition: read (or refused with a message) without exhausting anything.
  auto deep = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // Legal depth for the guards; the item records then refuse the unknown keys.
  Located band = located("sections:\n  header: {items: [{type: text, x: " + deep(251) + "}]}\n  body: {type: flow}\n");
  EXPECT_EQ(band.path, "sections.header.items[0]");
  // The path stops at the item and the unknown field is given in `key`, so a caller needs both to
  // point at it.
  EXPECT_EQ(band.key, "x");
  Located body = located("sections:\n  body:\n    type: flow\n    items: [{type: text, a: " + deep(251) + "}]\n");
  EXPECT_EQ(body.path, "sections.body.items[0]");
  EXPECT_EQ(body.key, "a");
  Located s = located("styles: {s: " + deep(254) + "}\n" + kFlow);
  EXPECT_EQ(s.path, "styles.s");
  EXPECT_EQ(s.detail, "styles.s: invalid type: sequence, expected struct Style at line 1 column 13");
  Located l = located("sections:\n  body:\n    type: flow\n    items: [{type: text, visible: {key: " + deep(250) +
                      "}}]\n");
  EXPECT_EQ(l.path, "sections.body.items[0]");
  EXPECT_EQ(l.detail, "sections: invalid type: sequence, expected a string at line 2 column 3");
}

TEST(Pipeline, AliasesAndLimits) {
  Template t = must("sections:\n  body:\n    type: flow\n    items: [&b {type: text, id: shared}, *b, *b]\n");
  // An alias gives a full item each time it is used, so one anchored item and two aliases make
  // three items with the same id.
  ASSERT_EQ(t.sections.body.items().size(), 3u);
  EXPECT_EQ(std::get<model::TextItem>(t.sections.body.items()[2].value).id, "shared");
  // Too deep YAML and alias bombs are located refusals, not crashes.
  Located deep = located("sections:\n  body:\n    type: flow\n    items: " + std::string(400, '[') + std::string(400, ']') + "\n");
  EXPECT_EQ(deep.line, 4u);
  // Three mappings and 253 lists use up the 256 levels, so the 254th bracket is the one refused.
  // The first is at column 12, which puts it at 12 + 253 = 265.
  EXPECT_EQ(deep.column, 12u + 253u);  // three mappings enclose the lists
  EXPECT_EQ(deep.detail, "collections nest deeper than the limit of 256 levels at line 4 column 265");
  EXPECT_EQ(deep.path.substr(0, 25), "sections.body.items[0][0]");
  // Each line refers ten times to the one before, so a few hundred bytes grow tenfold per step: a0
  // holds 10 scalars, a5 would hold 1,000,000 and a7 100,000,000.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 7; ++i) {
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) bomb += (j ? ", *a" : "*a") + std::to_string(i - 1);
    bomb += "]\n";
  }
  Located b = located(bomb + kFlow);
  // The limit must be hit before the records are read, otherwise `a0` would be reported as an
  // unknown field.
  EXPECT_NE(b.detail.find("aliases expand to more than the limit of 1000000 nodes"), std::string::npos);
}

}  // namespace
}  // namespace tavorin::core::parse
