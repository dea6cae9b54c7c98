// Text, rectangle, line and image items, with the spans and ruby pairs of a text item,
// read through the item enumeration on both routes.
#include <gtest/gtest.h>

#include <string>

#include "route_reading.h"
#include "tavorin/core/model/item.h"

namespace tavorin::core::testing {
namespace {

using namespace model;

// A text with the exact message it must be refused with, the unit that expect_refusals works
// through.
struct Refusal {
  std::string text;
  std::string error;
};

// Runs each case on each route and expects the same message from both. The route name is added to
// the failure output, because the text alone would not tell which route went wrong. EXPECT_EQ does
// not stop the loop, so one run shows all the mismatches.
void expect_refusals(std::initializer_list<Refusal> cases) {
  for (Route w : kItemRoutes) {
    for (const auto& c : cases) EXPECT_EQ(item_error(w, c.text), c.error) << route_name(w) << ": " << c.text;
  }
}

// Pins down the value of each field when nothing is given, so a later change of a default shows up
// here.
TEST(TextItem, OnlyTheTypeGivesEveryDefault) {
  for (Route w : kItemRoutes) {
    TextItem t = item_as<TextItem>(w, "{type: text}");
    EXPECT_FALSE(t.id || t.visible || t.box || t.text || t.data || t.link || t.ruby_size);
    EXPECT_TRUE(t.bindings.empty());
    EXPECT_TRUE(t.spans.empty());
    EXPECT_TRUE(t.style_names.empty());
    EXPECT_EQ(t.style, style::Style{});  // no style given: the style with no key set
    // The mark is compared with nullptr because it is held by pointer, unlike the other optional
    // parts, so it must be tested before use.
    EXPECT_EQ(t.mark, nullptr);
    EXPECT_TRUE(t.ruby.empty());
  }
}

// Sets all thirteen keys at once with values that differ, so two fields swapped by mistake would
// be noticed.
TEST(TextItem, EveryKeyReachesItsField) {
  // The map and sequence forms are mixed on purpose: `data` is {key: a.b} at the top but [d] in
  // the second span, and the ruby pairs use one form each. `zeta` is written before `alpha` to
  // test the order of the bindings.
  const std::string text =
      "{type: text, id: title, visible: {key: show}, box: {w: 100}, text: 'Hello {name}', data: {key: a.b}, "
      "bindings: {zeta: [z], alpha: {key: a}}, spans: [{text: one}, {data: [d]}], styleNames: [h1, strong], "
      "style: {color: '#000000'}, link: {url: 'https://example.org'}, mark: {data: {key: m}, padding: 2}, "
      "ruby: [{base: 漢字, text: かんじ}, [日本, にほん]], rubySize: 6}";
  for (Route w : kItemRoutes) {
    TextItem t = item_as<TextItem>(w, text);
    EXPECT_EQ(t.id, "title");
    EXPECT_EQ(t.visible->key, "show");
    ASSERT_TRUE(t.box);
    EXPECT_EQ(t.box->w, geometry::Length::pt(100));
    EXPECT_EQ(t.text, "Hello {name}");
    EXPECT_EQ(t.data->key, "a.b");
    ASSERT_EQ(t.bindings.size(), 2u);
    // Bindings iterate by key and not in the order written: `alpha` comes first although the text
    // has `zeta` before it.
    EXPECT_EQ(t.bindings.begin()->first, "alpha");
    EXPECT_EQ(t.bindings.at("zeta").key, "z");
    ASSERT_EQ(t.spans.size(), 2u);
    EXPECT_EQ(t.spans[0].text, "one");
    EXPECT_EQ(t.spans[1].data->key, "d");
    EXPECT_EQ(t.style_names, (std::vector<std::string>{"h1", "strong"}));
    // The colour is kept as the text that was written and is not parsed at this point.
    EXPECT_EQ(t.style.color, "#000000");
    EXPECT_EQ(t.link->url, "https://example.org");
    ASSERT_NE(t.mark, nullptr);
    EXPECT_EQ(t.mark->data->key, "m");
    EXPECT_TRUE(t.mark->padding);
    // Both spellings of a pair lead to equal values, with the base first and the reading text
    // second.
    EXPECT_EQ(t.ruby, (std::vector<RubyPair>{{"漢字", "かんじ"}, {"日本", "にほん"}}));
    EXPECT_TRUE(t.ruby_size);
  }
}

TEST(TextItem, ValuesAndNulls) {
  for (Route w : kItemRoutes) {
    // An empty string is a value. It has to stay distinct from an unset text, which the nulls
    // further down produce.
    EXPECT_EQ(item_as<TextItem>(w, "{type: text, text: ''}").text, "");
    EXPECT_EQ(item_as<TextItem>(w, "{type: text, text: '2024'}").text, "2024");
    // Quotes decide the type: 'null' is the four-letter word and not a null, just as '2024' is
    // text and not a number.
    EXPECT_EQ(item_as<TextItem>(w, "{type: text, text: 'null'}").text, "null");
    EXPECT_EQ(item_as<TextItem>(w, "{type: text, id: '7'}").id, "7");
    // These eight keys accept a null and treat it as absent. The lists, the bindings and the style
    // do not share this rule.
    TextItem nulls = item_as<TextItem>(
        w, "{type: text, id: ~, visible: ~, box: ~, text: ~, data: ~, link: ~, mark: ~, rubySize: ~}");
    EXPECT_FALSE(nulls.id || nulls.visible || nulls.box || nulls.text || nulls.data || nulls.link || nulls.ruby_size);
    EXPECT_EQ(nulls.mark, nullptr);
    // Empty collections can be written out and read the same as leaving the keys away, which is
    // the way to say "none" where null is refused.
    TextItem empties = item_as<TextItem>(w, "{type: text, spans: [], ruby: [], styleNames: [], bindings: {}}");
    EXPECT_TRUE(empties.spans.empty() && empties.ruby.empty() && empties.style_names.empty() &&
                empties.bindings.empty());
    // An empty mark is a mark with nothing set.
    TextItem m = item_as<TextItem>(w, "{type: text, mark: {}}");
    // Assert here, since the next lines go through the pointer. A given but empty mark must be
    // non-null, otherwise `mark: {}` would be lost.
    ASSERT_NE(m.mark, nullptr);
    EXPECT_FALSE(m.mark->data || m.mark->padding);
    EXPECT_TRUE(m.mark->style_names.empty());
    // Sequence form: four elements set the first four keys.
    TextItem s = item_as<TextItem>(w, "[text, i, [k], {w: 1}, hello]");
    // The values after the type land in id, visible, box and text. The fields beyond the fourth
    // value keep their defaults.
    EXPECT_EQ(s.id, "i");
    EXPECT_EQ(s.visible->key, "k");
    EXPECT_TRUE(s.box);
    EXPECT_EQ(s.text, "hello");
    EXPECT_TRUE(s.spans.empty());
    EXPECT_EQ(s.mark, nullptr);
  }
}

TEST(TextItem, LongListsAreReadWhole) {
  std::string spans = "{type: text, spans: [";
  // Starts by closing the span list that is left open in `spans`, so the two strings join into a
  // single item once the final "]}" is added.
  std::string ruby = "], ruby: [";
  for (int i = 0; i < 1000; ++i) {
    // The comma goes before each entry but the first, giving "{text: s}, {text: s}" for two. The
    // std::string is needed because two character pointers cannot be added.
    spans += (i ? ", " : "") + std::string("{text: s}");
    ruby += (i ? ", " : "") + std::string("[b, r]");
  }
  for (Route w : kItemRoutes) {
    TextItem t = item_as<TextItem>(w, spans + ruby + "]}");
    EXPECT_EQ(t.spans.size(), 1000u);
    EXPECT_EQ(t.ruby.size(), 1000u);
  }
}

TEST(TextItem, Refusals) {
  // Scalars are not converted, so numbers and booleans are refused where text is expected. Reading
  // stops at the first bad value, which is why the long run of nulls fails at its sixth place:
  // that is `bindings`, where null is not allowed, and the surplus is never reached. To test the
  // surplus itself, the next row writes {}, [] and {} in the places that refuse null. A mark is
  // not a condition, so `key` is an unknown field there.
  expect_refusals({
      {"{type: text, text: 2024}", "invalid type: integer `2024`, expected a string"},
      {"{type: text, text: true}", "invalid type: boolean `true`, expected a string"},
      {"{type: text, id: 7}", "invalid type: integer `7`, expected a string"},
      {"{type: text, styleNames: [a, 3]}", "invalid type: integer `3`, expected a string"},
      {"{type: text, styleNames: main}", "invalid type: string \"main\", expected a sequence"},
      {"{type: text, spans: ~}", "invalid type: unit value, expected a sequence"},
      {"{type: text, spans: {text: a}}", "invalid type: map, expected a sequence"},
      {"{type: text, ruby: ~}", "invalid type: unit value, expected a sequence"},
      {"{type: text, styleNames: ~}", "invalid type: unit value, expected a sequence"},
      {"{type: text, bindings: ~}", "invalid type: unit value, expected a map"},
      {"{type: text, bindings: [a]}", "invalid type: sequence, expected a map"},
      {"{type: text, data: 1}", "invalid type: integer `1`, expected struct Binding"},
      {"{type: text, link: {}}", "missing field `url`"},
      {"{type: text, visible: {}}", "missing field `key`"},
      {"{type: text, mark: x}", "invalid type: string \"x\", expected struct TextMark"},
      {"{type: text, mark: {key: k, equals: 1}}",
       "unknown field `key`, expected one of `data`, `padding`, `styleNames`, `style`"},
      {"{type: text, mark: [~, ~, [], {}, 5]}", "invalid length 5, expected 4 elements in sequence"},
      {"{type: text, color: red}",
       "unknown field `color`, expected one of `id`, `visible`, `box`, `text`, `data`, `bindings`, `spans`, "
       "`styleNames`, `style`, `link`, `mark`, `ruby`, `rubySize`"},
      // The first problem in document order decides.
      {"{type: text, id: 1, color: red}", "invalid type: integer `1`, expected a string"},
      // A failing span ends the list: the third span is not read.
      {"{type: text, spans: [{text: a}, {text: b, size: 1}, {text: 3}]}",
       "unknown field `size`, expected one of `text`, `data`, `styleNames`, `style`, `link`"},
      {"[text, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~]", "invalid type: unit value, expected a map"},
      // Thirteen readable values and one more: the surplus is refused.
      {"[text, i, ~, ~, t, ~, {}, [], [], {}, ~, ~, [], ~, x]", "invalid length 14, expected 13 elements in sequence"},
      {"{type: text, spans: [hello]}", "invalid type: string \"hello\", expected struct Span"},
      {"{type: text, ruby: [~]}", "invalid type: unit value, expected struct RubyPair"},
      {"{type: text, ruby: [かんじ]}", "invalid type: string \"かんじ\", expected struct RubyPair"},
  });
}

// Spans are read directly as records here. A span has no required key, so an empty map is a
// complete span with no text, data or link.
TEST(Span, Reading) {
  for (Route w : kItemRoutes) {
    auto e = on<Span>(w, "{}");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->text || e->data || e->link);
    EXPECT_TRUE(e->style_names.empty());
    EXPECT_EQ(e->style, style::Style{});
    auto both = on<Span>(w, "{text: t, data: {key: k}, link: [u], styleNames: [s], style: {color: red}}");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->text, "t");
    EXPECT_EQ(both->data->key, "k");
    // A link can be written as a one-element sequence, and [u] sets its url.
    EXPECT_EQ(both->link->url, "u");
    EXPECT_EQ(both->style_names, std::vector<std::string>{"s"});
    EXPECT_EQ(both->style.color, "red");
    // Three values fill text, data and styleNames. The null leaves data unset, and style and link
    // keep their defaults.
    auto seq = on<Span>(w, "[t, ~, [a]]");
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->text, "t");
    EXPECT_EQ(seq->style_names, std::vector<std::string>{"a"});
    auto nulls = on<Span>(w, "{text: ~, data: ~, link: ~}");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->text || nulls->data || nulls->link);
    EXPECT_EQ(display<Span>(w, "{text: 5}"), "invalid type: integer `5`, expected a string");
    EXPECT_EQ(display<Span>(w, "{styleNames: ~}"), "invalid type: unit value, expected a sequence");
    // Elements of a list are checked one by one, and the message quotes the element, not the list.
    EXPECT_EQ(display<Span>(w, "{styleNames: [1.5]}"), "invalid type: floating point `1.5`, expected a string");
    // With a single known field the message names it alone, without "one of" or "or".
    EXPECT_EQ(display<Span>(w, "{link: {url: u, title: t}}"), "unknown field `title`, expected `url`");
  }
}

// Both halves of a pair are required, and neither may be null.
TEST(RubyPair, Reading) {
  for (Route w : kItemRoutes) {
    EXPECT_EQ(*on<RubyPair>(w, "{base: 東京, text: とうきょう}"), (RubyPair{"東京", "とうきょう"}));
    // In a map the key names decide, so writing `text` first makes no difference. In a sequence
    // the position decides, and the base comes first.
    EXPECT_EQ(*on<RubyPair>(w, "{text: r, base: b}"), (RubyPair{"b", "r"}));
    EXPECT_EQ(*on<RubyPair>(w, "[b, r]"), (RubyPair{"b", "r"}));
    // An empty base is accepted: the reader asks that the key is there and holds a string, not
    // that the string has content.
    EXPECT_EQ(*on<RubyPair>(w, "{base: '', text: '12'}"), (RubyPair{"", "12"}));
    struct Case {
      std::string text, error;
    };
    // `[b]` is refused with length 1, the place of the missing `text`. With three values the
    // message changes to "expected 2 elements in sequence", which is the form used for a surplus.
    const Case cases[] = {
        {"{base: b}", "missing field `text`"},
        {"{text: t}", "missing field `base`"},
        {"[b]", "invalid length 1, expected struct RubyPair with 2 elements"},
        {"[b, t, u]", "invalid length 3, expected 2 elements in sequence"},
        {"{base: b, text: 12}", "invalid type: integer `12`, expected a string"},
        {"{base: ~, text: t}", "invalid type: unit value, expected a string"},
        {"{base: b, text: t, size: 1}", "unknown field `size`, expected `base` or `text`"},
        {"{base: b, reading: r}", "unknown field `reading`, expected `base` or `text`"},
    };
    for (const auto& c : cases) EXPECT_EQ(display<RubyPair>(w, c.text), c.error) << c.text;
  }
}

// The box is required and is a plain member of the rectangle, so it is used below without a check
// for presence.
TEST(RectItem, Reading) {
  for (Route w : kItemRoutes) {
    RectItem r = item_as<RectItem>(w, "{type: rect, box: {x: 0, y: 0, w: 100, h: 50}}");
    EXPECT_FALSE(r.id || r.visible);
    EXPECT_TRUE(r.box.h);
    EXPECT_TRUE(r.style_names.empty());
    EXPECT_EQ(r.style, style::Style{});
    // An empty box satisfies the requirement and leaves the width unset. Code that draws a
    // rectangle cannot take w or h for granted.
    RectItem empty_box = item_as<RectItem>(w, "{type: rect, box: {}, styleNames: []}");
    EXPECT_FALSE(empty_box.box.w);
    // The box is the third value after the type, so both nulls are needed to reach it.
    RectItem seq = item_as<RectItem>(w, "[rect, ~, ~, {w: 10}]");
    EXPECT_TRUE(seq.box.w);
    RectItem full = item_as<RectItem>(w, "{type: rect, id: r, visible: [v], box: {}, styleNames: [a], style: {}}");
    EXPECT_EQ(full.id, "r");
    EXPECT_EQ(full.visible->key, "v");
    EXPECT_EQ(full.style_names, std::vector<std::string>{"a"});
  }
  // A missing box is reported whether or not other keys are given. `[rect, ~, ~]` stops at place
  // 2, where the box should be, and the six values of the last row exceed the five fields.
  expect_refusals({
      {"{type: rect}", "missing field `box`"},
      {"{type: rect, id: r}", "missing field `box`"},
      {"[rect, ~, ~]", "invalid length 2, expected struct RectItem with 5 elements"},
      {"{type: rect, box: {}, styleNames: ~}", "invalid type: unit value, expected a sequence"},
      {"{type: rect, box: {}, styleNames: main}", "invalid type: string \"main\", expected a sequence"},
      {"{type: rect, box: {}, text: t}", "unknown field `text`, expected one of `id`, `visible`, `box`, `styleNames`, "
                                         "`style`"},
      {"[rect, ~, ~, {}, [], {}, x]", "invalid length 6, expected 5 elements in sequence"},
  });
}

// A line is placed by its two end points, both required, and has no box or style names. Its style
// is a LineStyle, a smaller record than the Style of the other items here.
TEST(LineItem, Reading) {
  for (Route w : kItemRoutes) {
    LineItem l = item_as<LineItem>(w, "{type: line, from: {x: 0, y: 0}, to: {x: 100, y: 0}}");
    EXPECT_FALSE(l.id || l.visible);
    // A point given by x and y is absolute. One given by an item name is held as the Anchored
    // alternative of the same variant, as in the next case.
    EXPECT_TRUE(l.from.absolute());
    EXPECT_TRUE(l.to.absolute());
    EXPECT_EQ(l.style, style::LineStyle{});  // no style given: the line style with no key set
    // One end gives an edge and the other does not, so an anchored point can be written with the
    // item name alone.
    LineItem anchored = item_as<LineItem>(
        w, "{type: line, id: l, from: {item: a, edge: bottom}, to: {item: b}, style: {width: 1, color: '#ff0000'}}");
    EXPECT_EQ(std::get<geometry::PointSpec::Anchored>(anchored.from.value).item, "a");
    EXPECT_EQ(anchored.style.color, "#ff0000");
    LineItem seq = item_as<LineItem>(w, "[line, ~, ~, {x: 0, y: 0}, {x: 1, y: 1}]");
    EXPECT_TRUE(seq.to.absolute());
  }
  // When both ends are missing, `from` is reported, following field order. `[line, ~, ~]` stops at
  // place 2 and with one point at place 3, the places of `from` and `to`.
  expect_refusals({
      {"{type: line, to: {x: 1, y: 1}}", "missing field `from`"},
      {"{type: line, from: {x: 0, y: 0}}", "missing field `to`"},
      {"{type: line}", "missing field `from`"},
      {"[line, ~, ~, {x: 0, y: 0}]", "invalid length 3, expected struct LineItem with 5 elements"},
      {"[line, ~, ~]", "invalid length 2, expected struct LineItem with 5 elements"},
      {"{type: line, box: {w: 10}, from: {x: 0, y: 0}, to: {x: 9, y: 0}}",
       "unknown field `box`, expected one of `id`, `visible`, `from`, `to`, `style`"},
      {"{type: line, styleNames: [], from: {x: 0, y: 0}, to: {x: 9, y: 0}}",
       "unknown field `styleNames`, expected one of `id`, `visible`, `from`, `to`, `style`"},
  });
}

// No key is required, not even a source, so an image with neither `src` nor `data` is accepted by
// the reader.
TEST(ImageItem, Reading) {
  for (Route w : kItemRoutes) {
    ImageItem i = item_as<ImageItem>(w, "{type: image}");
    EXPECT_FALSE(i.id || i.visible || i.box || i.src || i.data || i.fit || i.link);
    EXPECT_TRUE(i.bindings.empty() && i.style_names.empty());
    EXPECT_EQ(i.style, style::Style{});
    // The source is stored as written, whether it is a file name, a data URI or markup. Reading
    // does not open or decode it.
    EXPECT_EQ(item_as<ImageItem>(w, "{type: image, src: logo.png}").src, "logo.png");
    EXPECT_EQ(item_as<ImageItem>(w, "{type: image, src: 'data:image/png;base64,AAAA'}").src,
              "data:image/png;base64,AAAA");
    // A literal block takes its indentation from the first line, two spaces here, and removes that
    // much from each line. The closing tag has three, so one space remains before it. The final
    // line break is kept as part of the value.
    EXPECT_EQ(item_as<ImageItem>(w, "type: image\nsrc: |\n  <svg>\n   </svg>\n").src, "<svg>\n </svg>\n");
    EXPECT_FALSE(item_as<ImageItem>(w, "{type: image, src: ~, data: ~, link: ~, box: ~, visible: ~, fit: ~}").src);
    EXPECT_EQ(item_as<ImageItem>(w, "[image, ~, ~, ~, logo.png]").src, "logo.png");
    // Placeholders such as `{c}` stay in the url as written, and the bindings are stored beside
    // it. Nothing is filled in while reading.
    ImageItem full = item_as<ImageItem>(
        w, "{type: image, data: {key: photo}, bindings: {c: [code]}, link: ['https://x.test/{c}'], fit: contain}");
    EXPECT_EQ(full.data->key, "photo");
    EXPECT_EQ(full.bindings.at("c").key, "code");
    EXPECT_EQ(full.link->url, "https://x.test/{c}");
  }
  // `alt` is an unknown field and is refused, not ignored. The last row has eleven values for ten
  // fields and spells out {}, [] and {} for bindings, style names and style, because a null there
  // would fail first with another message.
  expect_refusals({
      {"{type: image, src: 12}", "invalid type: integer `12`, expected a string"},
      {"{type: image, bindings: ~}", "invalid type: unit value, expected a map"},
      {"{type: image, styleNames: ~}", "invalid type: unit value, expected a sequence"},
      {"{type: image, alt: Logo}",
       "unknown field `alt`, expected one of `id`, `visible`, `box`, `src`, `data`, `bindings`, `fit`, `styleNames`, "
       "`style`, `link`"},
      {"{type: image, style: ~}", "invalid type: unit value, expected struct Style"},
      {"[image, ~, ~, ~, ~, ~, {}, ~, [], {}, ~, x]", "invalid length 11, expected 10 elements in sequence"},
  });
}

// The buffered keyword rules, shown on `fit`; every item keyword is read the same way.
TEST(ImageFit, KeywordForms) {
  // `fit` is pasted into the item text as YAML, so its quotes and braces are part of the test.
  // `want` is empty where the key is read but no keyword is set.
  struct Case {
    std::string fit;
    std::optional<ImageFit> want;
  };
  // Quoting a keyword changes nothing. As a map it must be the single key, and both null and {}
  // are accepted as its empty value.
  const Case reads[] = {
      {"contain", ImageFit::Contain}, {"stretch", ImageFit::Stretch}, {"cover", ImageFit::Cover},
      {"none", ImageFit::None},       {"'cover'", ImageFit::Cover},   {"{cover: ~}", ImageFit::Cover},
      {"{cover: {}}", ImageFit::Cover}, {"~", std::nullopt},         {"", std::nullopt},
  };
  for (Route w : kItemRoutes) {
    for (const auto& c : reads) {
      EXPECT_EQ(item_as<ImageItem>(w, "{type: image, fit: " + c.fit + "}").fit, c.want) << c.fit;
    }
  }
  const std::string words = "one of `contain`, `stretch`, `cover`, `none`";
  // Names are matched exactly: a capital letter or a leading space makes another word, and the
  // space is kept in the message. In the map form the name is checked as well, so `{fill: ~}` is
  // an unknown variant. A wrong value behind a known name is refused as "expected unit", and an
  // empty map fails like one with two keys.
  expect_refusals({
      {"{type: image, fit: Cover}", "unknown variant `Cover`, expected " + words},
      {"{type: image, fit: fill}", "unknown variant `fill`, expected " + words},
      {"{type: image, fit: scale-down}", "unknown variant `scale-down`, expected " + words},
      {"{type: image, fit: ' cover'}", "unknown variant ` cover`, expected " + words},
      {"{type: image, fit: [cover]}", "invalid type: sequence, expected string or map"},
      {"{type: image, fit: 2}", "invalid type: integer `2`, expected string or map"},
      {"{type: image, fit: true}", "invalid type: boolean `true`, expected string or map"},
      {"{type: image, fit: {cover: 1}}", "invalid type: integer `1`, expected unit"},
      {"{type: image, fit: {cover: [1]}}", "invalid type: sequence, expected unit"},
      {"{type: image, fit: {cover: ~, none: ~}}", "invalid value: map, expected map with a single key"},
      {"{type: image, fit: {}}", "invalid value: map, expected map with a single key"},
      {"{type: image, fit: {fill: ~}}", "unknown variant `fill`, expected " + words},
  });
  // A local tag is refused while the item is captured; the value tree sees it as enum input.
  EXPECT_EQ(item_error(Route::Buffered, "{type: image, fit: !cover }"),
            "fit: untagged and internally tagged enums do not support enum input at line 1 column 20");
  // Here the two routes differ, so each has its own expected text. The buffered message names the
  // key and the place, with the `!` as the 20th character of the line, while the tree message
  // names only what was found and what was expected.
  EXPECT_EQ(item_error(Route::Tree, "{type: image, fit: !cover }"), "invalid type: enum, expected string or map");
}

// The style and geometry values inside items are read by their own records, with the
// optional and default rules of each item key.
TEST(ItemValues, StyleAndGeometryRecordsApplyTheirOwnRules) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The message names the record that was being read, such as OptBox or PointFields, and not the
  // item key. In `1 inch` the number is fine but the suffix is not one of those listed; `in` would
  // be. A negative padding has the right type and is refused by a rule of the box.
  const Case cases[] = {
      {"{type: text, style: ~}", "invalid type: unit value, expected struct Style"},
      {"{type: text, style: {colour: red}}",
       "unknown field `colour`, expected one of `fontSize`, `fontFamily`, `lineHeight`, `color`, `textAlign`, "
       "`verticalAlign`, `lineBreak`, `textSpacingTrim`, `hangingPunctuation`, `backgroundColor`, `borderWidth`, "
       "`borderColor`, `borderStyle`, `borderRadius`, `textOverflow`, `fontWeight`, `fontStyle`, `letterSpacing`, "
       "`overflow`, `textDecoration`, `opacity`, `writingMode`, `textOrientation`, `textCombineUpright`"},
      {"{type: rect, box: ~}", "invalid type: unit value, expected struct OptBox"},
      {"{type: rect, box: {w: 1 inch}}",
       "invalid length `1 inch`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string"},
      {"{type: line, from: 5, to: {x: 1, y: 1}}", "invalid type: integer `5`, expected struct PointFields"},
      {"{type: line, from: {x: 0, y: 0}, to: {x: 1, y: 1}, style: {dash: 1}}",
       "unknown field `dash`, expected one of `width`, `color`, `opacity`, `style`"},
      {"{type: text, box: {padding: -1}}", "padding must not be negative (use margin for negative offsets)"},
  };
  for (Route w : kItemRoutes) {
    for (const auto& c : cases) EXPECT_EQ(item_error(w, c.text), c.error) << route_name(w) << ": " << c.text;
  }
  // The accepting counterpart of the table: a percentage, an automatic margin and a millimetre
  // font size must all keep their units inside an item.
  TextItem t = item_as<TextItem>(Route::Buffered, "{type: text, box: {w: 50%, margin: {left: auto}}, style: {fontSize: 2mm}}");
  ASSERT_TRUE(t.box);
  EXPECT_EQ(t.box->w, geometry::Length::percent(50));
  // The left side is index 3 in the array of automatic sides.
  EXPECT_EQ(t.box->margin->auto_sides()[3], true);
  EXPECT_EQ(t.style.font_size, geometry::Length::physical(2, geometry::PhysicalUnit::Mm));
}

// The shared fields reach the same accessors whatever the kind: `id` and `visible` on
// every kind, the box on the kinds that have one (a rectangle's is required).
TEST(Item, SharedFieldsOfEveryKind) {
  // `boxed` tells whether box() should return a pointer for this kind.
  struct Case {
    std::string text;
    bool boxed;
  };
  const std::string common = "id: a, visible: [v]";
  const std::string box = ", box: {w: 1}";
  // Each row starts with the shared fields, and some go on with further keys, such as `from` and
  // `to` for a line or `data` and `cell` for a repeat. Line, repeat, repeat flow and page break
  // are the kinds without a box. A new item kind needs a row here to have its accessors checked.
  const Case cases[] = {
      {"{type: text, " + common + box + "}", true},
      {"{type: rect, " + common + box + "}", true},
      {"{type: line, " + common + ", from: {x: 0, y: 0}, to: {x: 1, y: 1}}", false},
      {"{type: table, " + common + box + ", data: [rows], columns: []}", true},
      {"{type: page_number, " + common + box + "}", true},
      {"{type: image, " + common + box + "}", true},
      {"{type: container, " + common + box + "}", true},
      {"{type: repeat, " + common + ", data: [rows], cell: {}}", false},
      {"{type: repeat_flow, " + common + ", data: [rows], item: {}}", false},
      {"{type: qr_code, " + common + box + "}", true},
      {"{type: list, " + common + box + ", data: [rows]}", true},
      {"{type: page_break, " + common + "}", false},
      {"{type: char_grid, " + common + box + ", grid: {charsPerLine: 2, lines: 2}}", true},
      {"{type: ellipse, " + common + box + "}", true},
      {"{type: checkbox, " + common + box + "}", true},
  };
  for (Route w : kItemRoutes) {
    for (const auto& c : cases) {
      auto item = on<Item>(w, c.text);
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a successful result.
      ASSERT_TRUE(item) << route_name(w) << ": " << c.text << "\n" << item.error().display();
      // The accessors return pointers, so each is asserted before it is followed. A failed
      // assertion ends the whole test, including the rows and route still to come.
      ASSERT_NE(item->common(), nullptr) << c.text;
      EXPECT_EQ(item->common()->id, "a") << c.text;
      ASSERT_NE(item->visible(), nullptr) << c.text;
      EXPECT_EQ(item->visible()->key, "v") << c.text;
      // Comparing the two booleans checks both directions: a missing box where one is expected,
      // and a box where the kind has none.
      ASSERT_EQ(item->box() != nullptr, c.boxed) << c.text;
      if (c.boxed) {
        EXPECT_EQ(item->box()->w, geometry::Length::pt(1)) << c.text;
      }
    }
  }
  // A text item can have a box, but this one gives none, and box() is null again. A null therefore
  // does not tell whether the kind lacks a box or the item just leaves it out.
  EXPECT_EQ(on<Item>(B, "{type: text}")->box(), nullptr);
}

}  // namespace
}  // namespace tavorin::core::testing
