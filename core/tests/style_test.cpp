// The style record and its values, on the streamed route (named and default styles)
// and inside items (buffered content and the value tree).
#include "tavorin/core/style/style.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "route_reading.h"
#include "tavorin/core/style/shapes.h"

namespace tavorin::core {
namespace st {
// An optional member, so that a template without a default style can be told from one whose
// default style is empty.
struct Defaults {
  std::optional<style::Style> style;
};
// The part of a template root that holds styles.
struct Root {
  // An ordered map: names come out sorted by bytes whatever their order in the document.
  std::map<std::string, style::Style> styles;
  Defaults defaults;
};
}  // namespace st
namespace parse {
// Teaches the reader the test-only struct. A specialization has to be declared in the primary
// template's namespace and before the first use that would instantiate it, so this block stays
// above the tests.
template <>
struct Record<st::Defaults> {
  static constexpr std::string_view name = "TemplateDefaults";
  static constexpr auto fields = std::tuple{opt("style", &st::Defaults::style)};
};
// Both keys may be absent, leaving an empty map and empty defaults; the StylesMap test reads roots
// that hold just one of them.
template <>
struct Record<st::Root> {
  static constexpr std::string_view name = "Template";
  static constexpr auto fields = std::tuple{def("styles", &st::Root::styles), def("defaults", &st::Root::defaults)};
};
}  // namespace parse

namespace style {
namespace {

using namespace tavorin::core::testing;

// The full key list in declared order, as unknown-key messages print it. The sequence form follows
// the same order, so a key added or moved here also shifts the places used by seq() and by the
// written-out sequences below.
const std::string kStyleKeys =
    "one of `fontSize`, `fontFamily`, `lineHeight`, `color`, `textAlign`, `verticalAlign`, `lineBreak`, "
    "`textSpacingTrim`, `hangingPunctuation`, `backgroundColor`, `borderWidth`, `borderColor`, `borderStyle`, "
    "`borderRadius`, `textOverflow`, `fontWeight`, `fontStyle`, `letterSpacing`, `overflow`, `textDecoration`, "
    "`opacity`, `writingMode`, `textOrientation`, `textCombineUpright`";
// Given when a length is neither a number nor a string, such as `true`, or null for
// `letterSpacing`. A string that is no valid length gets a message of its own that quotes it.
const std::string kUntaggedLength = "data did not match any variant of untagged enum LengthRepr";
const std::string kDecoration = "`none`, `underline`, `line_through`, or `underline line_through`";

// `n` values in sequence form, null but for `letterSpacing`, which has no null form.
std::string seq(std::size_t n) {
  // Index 17 is the 18th key, `letterSpacing`. seq(17) therefore stops just before it and holds
  // nothing but nulls, while seq(24) has one value for every key.
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ", ";
    s += i == 17 ? "0" : "~";
  }
  return s + "]";
}

// One style key with its value, as a flow mapping.
std::string key(std::string_view k, std::string_view v) { return "{" + std::string(k) + ": " + std::string(v) + "}"; }

// Reads the record on all three routes, then pins where they part: only the buffered routes take a
// sequence.
TEST(StyleRecord, FormsOnEachRoute) {
  for (Route r : {S, B, T}) {
    EXPECT_EQ(on<Style>(r, "{}").value(), Style{});
    auto s = on<Style>(r, "{fontSize: 14pt, fontWeight: bold}").value();
    EXPECT_EQ(s.font_size, Length::pt(14));
    EXPECT_EQ(s.font_weight, FontWeight::Bold);
    EXPECT_FALSE(s.color);
    // Null leaves a key unset, as an absent key.
    EXPECT_EQ(on<Style>(r, "{fontSize: ~, borderRadius: ~, opacity: null, textCombineUpright: ~}").value(), Style{});
  }
  // Streamed: an empty value is the empty style; a sequence or null is refused.
  EXPECT_EQ(message<Style>(S, "~"), "invalid type: unit value, expected struct Style");
  EXPECT_EQ(message<Style>(S, "[12]"), "invalid type: sequence, expected struct Style");
  EXPECT_EQ(message<Style>(S, "bold"), "invalid type: string \"bold\", expected struct Style");
  for (Route r : {B, T}) {
    // Buffered: the sequence form in key order; null and the empty value are refused.
    auto s = on<Style>(r, "[10, Mincho]").value();
    // Places one and two are `fontSize` and `fontFamily`; the places a short sequence does not
    // reach stay unset.
    EXPECT_EQ(s.font_size, Length::pt(10));
    EXPECT_EQ(s.font_family, "Mincho");
    EXPECT_FALSE(s.line_height);
    EXPECT_EQ(on<Style>(r, "[]").value(), Style{});
    // Seventeen nulls leave every key unset, so the result equals a default Style.
    EXPECT_EQ(on<Style>(r, seq(17)).value(), Style{});
    // The zero in place 18 is a set length of 0 pt, not an absent one.
    EXPECT_EQ(on<Style>(r, seq(24)).value().letter_spacing, Length::pt(0));
    // There are 24 keys, so the 25th value is the first one too many, even though it is null.
    EXPECT_EQ(message<Style>(r, seq(25)), "invalid length 25, expected 24 elements in sequence");
    EXPECT_EQ(message<Style>(r, "~"), "invalid type: unit value, expected struct Style");
    EXPECT_EQ(message<Style>(r, "5"), "invalid type: integer `5`, expected struct Style");
    // The 18th value is `letterSpacing`, which takes no percentage in this form either.
    EXPECT_EQ(message<Style>(r, "[~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, 10%]"),
              "letterSpacing does not take `%`; use pt, mm/cm/in, or em/rem");
    // Null is refused for a plain Style above but reads as no style when the target is optional.
    EXPECT_FALSE(on<std::optional<Style>>(r, "~").value());
  }
}

// Each text is read on all three routes. The two buffered routes share one column of expected
// messages, so they must agree with each other even where they differ from the streamed one.
TEST(StyleRecord, KeysAndValueTypesByRoute) {
  struct Case {
    std::string style;
    std::string streamed, buffered;  // the message, or "(read)"
  };
  // The columns part on plain scalars. Streamed, 0x10 is the integer 16 and refused for a float
  // while 0012 reads as a number; buffered, it is the other way round. A plain 255 or true given
  // to a text key is kept as text when streamed and refused by type when buffered. The number of a
  // length is parsed before its unit is judged: "abc%" complains about `abc`, while "0%" complains
  // about the percent sign. Line height -1 and opacity 1.5 both read, as no range is enforced
  // here.
  const Case cases[] = {
      {"{fontsize: 12}", "unknown field `fontsize`, expected " + kStyleKeys,
       "unknown field `fontsize`, expected " + kStyleKeys},
      {"{base: x}", "unknown field `base`, expected " + kStyleKeys, "unknown field `base`, expected " + kStyleKeys},
      // The first fault in document order decides.
      {"{fontSize: x, bogus: 1}", "invalid length `x`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string",
       "invalid length `x`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string"},
      {"{fontSize: 120%}", "(read)", "(read)"},
      {"{fontSize: true}", kUntaggedLength, kUntaggedLength},
      {"{letterSpacing: 0.1em}", "(read)", "(read)"},
      {"{letterSpacing: 1.5}", "(read)", "(read)"},
      {"{letterSpacing: 2mm}", "(read)", "(read)"},
      {"{letterSpacing: 10%}", "letterSpacing does not take `%`; use pt, mm/cm/in, or em/rem",
       "letterSpacing does not take `%`; use pt, mm/cm/in, or em/rem"},
      {"{letterSpacing: 0%}", "letterSpacing does not take `%`; use pt, mm/cm/in, or em/rem",
       "letterSpacing does not take `%`; use pt, mm/cm/in, or em/rem"},
      {"{letterSpacing: abc%}", "invalid length number `abc`", "invalid length number `abc`"},
      {"{letterSpacing: ~}", kUntaggedLength, kUntaggedLength},
      {"{letterSpacing: }", kUntaggedLength, kUntaggedLength},
      {"{lineHeight: '1.5'}", "invalid type: string \"1.5\", expected f64", "invalid type: string \"1.5\", expected f64"},
      {"{lineHeight: 0x10}", "invalid type: integer `16`, expected f64", "(read)"},
      {"{lineHeight: 0012}", "(read)", "invalid type: string \"0012\", expected f64"},
      {"{lineHeight: -1, opacity: 1.5}", "(read)", "(read)"},
      {"{opacity: true}", "invalid type: boolean `true`, expected f64", "invalid type: boolean `true`, expected f64"},
      {"{color: 255}", "(read)", "invalid type: integer `255`, expected a string"},
      {"{backgroundColor: true}", "(read)", "invalid type: boolean `true`, expected a string"},
      {"{fontFamily: [Serif, Sans]}", "invalid type: sequence, expected a string",
       "invalid type: sequence, expected a string"},
      {"{borderRadius: 4mm}", "(read)", "(read)"},
      {"{borderRadius: 4px}",
       "invalid length `4px`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string",
       "invalid length `4px`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message<Style>(S, c.style), c.streamed) << c.style;
    EXPECT_EQ(message<Style>(B, c.style), c.buffered) << c.style;
    EXPECT_EQ(message<Style>(T, c.style), c.buffered) << c.style;
  }
  // The streamed route keeps the plain scalar's own spelling as the colour.
  EXPECT_EQ(on<Style>(S, "{color: 255}").value().color, "255");
  // Leading zeros do not mean octal: 0012 is twelve, not ten.
  EXPECT_EQ(on<Style>(S, "{lineHeight: 0012}").value().line_height, 12.0);
  // A whole number is accepted for a float key and widened.
  EXPECT_EQ(on<Style>(B, "{lineHeight: 2}").value().line_height, 2.0);
  EXPECT_EQ(on<Style>(B, "{letterSpacing: 1.5}").value().letter_spacing, Length::pt(1.5));
  // A percentage keeps the written figure, 120, and is not turned into the ratio 1.2.
  EXPECT_EQ(on<Style>(S, "{fontSize: 120%}").value().font_size, Length::percent(120));
}

// Every keyword key: its words read on every route and the words of the others do not.
TEST(StyleKeywords, EachKeyTakesItsOwnWords) {
  // `list` is the tail of the unknown-word message: two words are joined by "or", three or more
  // follow "one of".
  struct Key {
    std::string key;
    std::vector<std::string> words;
    std::string list;
  };
  const Key keys[] = {
      {"fontWeight", {"normal", "bold"}, "`normal` or `bold`"},
      {"fontStyle", {"normal", "italic"}, "`normal` or `italic`"},
      {"textAlign", {"left", "center", "right"}, "one of `left`, `center`, `right`"},
      {"verticalAlign", {"top", "middle", "bottom"}, "one of `top`, `middle`, `bottom`"},
      {"lineBreak", {"normal", "strict", "loose", "anywhere"}, "one of `normal`, `strict`, `loose`, `anywhere`"},
      {"textSpacingTrim", {"space_all", "normal", "trim_start"}, "one of `space_all`, `normal`, `trim_start`"},
      {"hangingPunctuation", {"none", "allow_end", "force_end"}, "one of `none`, `allow_end`, `force_end`"},
      {"textOverflow", {"visible", "shrink", "ellipsis", "clip"}, "one of `visible`, `shrink`, `ellipsis`, `clip`"},
      {"overflow", {"visible", "hidden"}, "`visible` or `hidden`"},
      {"writingMode", {"horizontal_tb", "vertical_rl"}, "`horizontal_tb` or `vertical_rl`"},
      {"textOrientation", {"mixed", "upright"}, "`mixed` or `upright`"},
  };
  // Near misses and borrowed words: wrong case, hyphens in place of underscores, and `hidden` and
  // `clip`, which are valid for some keys but not for others.
  const std::string others[] = {"justify", "hidden", "clip", "Bold", "vertical-rl", "sideways", "space-all"};
  for (const auto& k : keys) {
    for (Route r : {S, B, T}) {
      for (std::size_t i = 0; i < k.words.size(); ++i) {
        auto s = on<Style>(r, key(k.key, k.words[i]));
        // Stops the test on failure, since *s is read just below, and prints the reader's message.
        ASSERT_TRUE(s) << k.key << ": " << k.words[i] << ": " << s.error().message;
        // Sequence form on the buffered routes: the keyword is read as the same value.
        if (r != S) {
          // A mapping whose single key is the word and whose value is null, such as {fontWeight:
          // {bold: ~}}, has to give the same Style as the bare word.
          EXPECT_EQ(*s, on<Style>(r, "{" + k.key + ": {" + k.words[i] + ": ~}}").value());
        }
      }
      for (const auto& w : others) {
        // A listed word can belong to the key under test, as `hidden` does to `overflow` and
        // `clip` to `textOverflow`; expecting an error there would be wrong.
        if (std::find(k.words.begin(), k.words.end(), w) != k.words.end()) continue;
        EXPECT_EQ(message<Style>(r, key(k.key, w)), "unknown variant `" + w + "`, expected " + k.list) << k.key << w;
      }
    }
  }
  // Whole styles are compared, so a keyword that landed in the wrong member, or set a second one,
  // would show up.
  Style want;
  want.text_align = TextAlign::Right;
  want.line_break = LineBreak::Anywhere;
  want.hanging_punctuation = HangingPunctuation::ForceEnd;
  EXPECT_EQ(on<Style>(B, "{textAlign: right, lineBreak: anywhere, hangingPunctuation: force_end}").value(), want);
  // Start again from an empty style; otherwise the three members set above would still be
  // expected.
  want = Style{};
  want.text_spacing_trim = TextSpacingTrim::Normal;
  want.writing_mode = WritingMode::VerticalRl;
  EXPECT_EQ(on<Style>(S, "{textSpacingTrim: normal, writingMode: vertical_rl}").value(), want);
}

TEST(StyleKeywords, FormsByRoute) {
  // Begins with the closing backtick, so each case ends its text right after the offending word:
  // "unknown variant `Bold" plus this.
  const std::string kUnknownWeight = "`, expected `normal` or `bold`";
  struct Case {
    Route route;
    std::string value;
    std::string error;
  };
  // Streamed, a keyword is a scalar or a YAML tag without content, and a mapping is refused; 700
  // is taken by its text and fails as an unknown word. Buffered, a keyword is a string or a
  // mapping with exactly one key whose value is null or an empty map; 700 fails by type, and tags
  // are refused. Quoting makes 'null' a word on the streamed route, whereas ~ and an empty value
  // leave the key unset. The space after "!bold" ends the tag before the closing brace that the
  // loop adds.
  const Case cases[] = {
      {S, "bold", "(read)"},
      {S, "'bold'", "(read)"},
      {S, "\"bold\"", "(read)"},
      {S, "!bold ", "(read)"},
      {S, "!bold null", "(read)"},
      {S, "!!str bold", "(read)"},
      {S, "~", "(read)"},
      {S, "", "(read)"},
      {S, "Bold", "unknown variant `Bold" + kUnknownWeight},
      {S, "' bold'", "unknown variant ` bold" + kUnknownWeight},
      {S, "700", "unknown variant `700" + kUnknownWeight},
      {S, "'700'", "unknown variant `700" + kUnknownWeight},
      {S, "'null'", "unknown variant `null" + kUnknownWeight},
      {S, "!heavy ", "unknown variant `heavy" + kUnknownWeight},
      {S, "! bold", "unknown variant `!" + kUnknownWeight},
      {S, "!bold x", "invalid value: string \"x\", expected null"},
      {S, "!bold {}", "invalid type: map, expected unit"},
      {S, "{bold: ~}", "invalid type: map, expected a YAML tag starting with '!'"},
      {S, "[bold]", "invalid type: sequence, expected a YAML tag starting with '!'"},
      {B, "bold", "(read)"},
      {B, "{bold: ~}", "(read)"},
      {B, "{bold: {}}", "(read)"},
      {B, "~", "(read)"},
      {B, "700", "invalid type: integer `700`, expected string or map"},
      {B, "true", "invalid type: boolean `true`, expected string or map"},
      {B, "'700'", "unknown variant `700" + kUnknownWeight},
      {B, "{bold: 1}", "invalid type: integer `1`, expected unit"},
      {B, "{}", "invalid value: map, expected map with a single key"},
      {B, "{bold: ~, normal: ~}", "invalid value: map, expected map with a single key"},
      {B, "[bold]", "invalid type: sequence, expected string or map"},
      {B, "!bold ", std::string(parse::msg::kEnumInput)},
      {B, "! bold", std::string(parse::msg::kEnumInput)},
      {T, "700", "invalid type: integer `700`, expected string or map"},
  };
  for (const auto& c : cases) {
    // Puts the value inside a whole style, because an unset key and a refused one can only be told
    // apart through the record.
    EXPECT_EQ(message<Style>(c.route, "{fontWeight: " + c.value + "}"), c.error) << route_name(c.route) << c.value;
  }
  // Reading without an error is not enough: the tag's name must also select the value.
  EXPECT_EQ(on<Style>(S, "{fontWeight: !bold }").value().font_weight, FontWeight::Bold);
  EXPECT_EQ(on<Style>(B, "{textOverflow: {clip: ~}}").value().text_overflow, TextOverflow::Clip);
  // The single-key mapping is not special to `fontWeight`; other keyword keys check its content
  // and its size in the same way.
  EXPECT_EQ(message<Style>(B, "{lineBreak: {strict: 1}}"), "invalid type: integer `1`, expected unit");
  EXPECT_EQ(message<Style>(B, "{verticalAlign: {top: ~, bottom: ~}}"),
            "invalid value: map, expected map with a single key");
}

// Calls the parser directly, without YAML, so tabs, line ends and broken UTF-8 reach it just as
// written here.
TEST(TextDecorationParse, Grammar) {
  using V = TextDecoration::Value;
  // Words may come in either order and be separated by any run of white space, including the
  // ideographic space U+3000 and the no-break space U+00A0. A repeated word is refused, `none`
  // must stand alone, and blank text is no value. Matching is case-sensitive and wants the
  // underscore in `line_through`.
  const std::pair<std::string, std::optional<V>> cases[] = {
      {"none", V::None},
      {"underline", V::Underline},
      {"line_through", V::LineThrough},
      {"underline line_through", V::UnderlineLineThrough},
      {"line_through underline", V::UnderlineLineThrough},
      {"  underline\tline_through\n", V::UnderlineLineThrough},
      {"underline\u3000line_through", V::UnderlineLineThrough},
      {"\u00a0none\u00a0", V::None},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Underline", std::nullopt},
      {"line-through", std::nullopt},
      {"underline underline", std::nullopt},
      {"line_through line_through", std::nullopt},
      {"none none", std::nullopt},
      {"none underline", std::nullopt},
      {"underline none", std::nullopt},
      {"overline", std::nullopt},
      {"underline\xff", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    auto d = TextDecoration::parse(text);
    if (want) {
      // Has to stop on failure because the next line dereferences the result.
      ASSERT_TRUE(d) << text;
      EXPECT_EQ(d->value, *want) << text;
    } else {
      EXPECT_FALSE(d) << text;
    }
  }
  // The combined value answers true to both queries, while a single one answers only to its own.
  EXPECT_TRUE(TextDecoration{V::UnderlineLineThrough}.underline());
  EXPECT_TRUE(TextDecoration{V::UnderlineLineThrough}.line_through());
  EXPECT_FALSE(TextDecoration{V::Underline}.line_through());
  EXPECT_FALSE(TextDecoration{V::None}.underline());
}

TEST(TextDecorationReader, ByRoute) {
  struct Case {
    std::string value;
    std::string streamed, buffered;
  };
  // Streamed, a plain 5 or true arrives as text and is refused as a value; buffered, it is refused
  // by its type. The empty string is a refused value on both, whereas ~ simply leaves the key
  // unset.
  const Case cases[] = {
      {"underline", "(read)", "(read)"},
      {"'none'", "(read)", "(read)"},
      {"~", "(read)", "(read)"},
      {"5", "invalid value: string \"5\", expected " + kDecoration, "invalid type: integer `5`, expected " + kDecoration},
      {"true", "invalid value: string \"true\", expected " + kDecoration,
       "invalid type: boolean `true`, expected " + kDecoration},
      {"'none underline'", "invalid value: string \"none underline\", expected " + kDecoration,
       "invalid value: string \"none underline\", expected " + kDecoration},
      {"''", "invalid value: string \"\", expected " + kDecoration, "invalid value: string \"\", expected " + kDecoration},
      {"{a: 1}", "invalid type: map, expected " + kDecoration, "invalid type: map, expected " + kDecoration},
      {"[underline]", "invalid type: sequence, expected " + kDecoration, "invalid type: sequence, expected " + kDecoration},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message<Style>(S, key("textDecoration", c.value)), c.streamed) << c.value;
    EXPECT_EQ(message<Style>(B, key("textDecoration", c.value)), c.buffered) << c.value;
    EXPECT_EQ(message<Style>(T, key("textDecoration", c.value)), c.buffered) << c.value;
  }
  // `none` is a set value, distinct from an absent key.
  EXPECT_EQ(on<Style>(S, "{textDecoration: none}").value().text_decoration, TextDecoration{});
  // Null leaves the optional empty, unlike the word `none` above.
  EXPECT_FALSE(on<Style>(S, "{textDecoration: ~}").value().text_decoration);
}

TEST(TextCombineUprightReader, KeywordsAndDigits) {
  // Tail of the message for a node of the wrong type; the cases put the type found in front of it.
  const std::string kType = ", expected `none`, `all`, or a map `{ digits: 2..=4 }`";
  // Builds the message for an unknown word. The word is quoted in full, with its spaces and
  // without any cut: the case of forty letters expects all forty back.
  auto keyword = [](std::string_view t) {
    return "unknown textCombineUpright keyword `" + std::string(t) + "`; use `none`, `all`, or `{ digits: N }`";
  };
  // Three checks run in order. A number that does not fit eight bits, such as 300 or -1, fails
  // while it is read. An unknown key fails next, so {digits: 9, extra: 1} reports `extra`. Only
  // then is the range applied, which lets 2 and 4 through and refuses 0, 1 and 5. A plain 3 is an
  // integer on every route and never a word.
  const std::pair<std::string, std::string> cases[] = {
      {"none", "(read)"},
      {"all", "(read)"},
      {"'all'", "(read)"},
      {"{digits: 2}", "(read)"},
      {"{digits: 4}", "(read)"},
      {"~", "(read)"},
      {"'null'", keyword("null")},
      {"All", keyword("All")},
      {"NONE", keyword("NONE")},
      {"' all'", keyword(" all")},
      {"'all '", keyword("all ")},
      {"'" + std::string(40, 'k') + "'", keyword(std::string(40, 'k'))},
      {"{digits: 0}", "textCombineUpright digits must be 2..=4, got 0"},
      {"{digits: 1}", "textCombineUpright digits must be 2..=4, got 1"},
      {"{digits: 5}", "textCombineUpright digits must be 2..=4, got 5"},
      {"{digits: 300}", "invalid value: integer `300`, expected u8"},
      {"{digits: -1}", "invalid value: integer `-1`, expected u8"},
      {"{digits: 2.5}", "invalid type: floating point `2.5`, expected u8"},
      {"{digits: '3'}", "invalid type: string \"3\", expected u8"},
      {"{}", "missing field `digits`"},
      {"{digit: 3}", "unknown field `digit`, expected `digits`"},
      {"{digits: 3, extra: 1}", "unknown field `extra`, expected `digits`"},
      {"{digits: 9, extra: 1}", "unknown field `extra`, expected `digits`"},
      {"3", "invalid type: integer `3`" + kType},
      {"true", "invalid type: boolean `true`" + kType},
      {"[3]", "invalid type: sequence" + kType},
  };
  // One expected message serves all three routes, so this key does not show the plain-scalar
  // differences that the text keys have.
  for (Route r : {S, B, T}) {
    for (const auto& [value, want] : cases) {
      EXPECT_EQ(message<Style>(r, key("textCombineUpright", value)), want) << route_name(r) << value;
    }
  }
  // A tagged value is refused as an enum even though its content, `all`, would read by itself.
  EXPECT_EQ(message<Style>(S, key("textCombineUpright", "!x all")), "invalid type: enum" + kType);
  EXPECT_EQ(message<Style>(T, key("textCombineUpright", "!x all")), "invalid type: enum" + kType);
  EXPECT_EQ(on<Style>(S, "{textCombineUpright: {digits: 3}}").value().text_combine_upright,
            TextCombineUpright::digits_of(3));
  // `none` is stored as a set value, while the null on the next line leaves the key unset.
  EXPECT_EQ(on<Style>(B, "{textCombineUpright: none}").value().text_combine_upright, TextCombineUpright::none());
  EXPECT_FALSE(on<Style>(B, "{textCombineUpright: ~}").value().text_combine_upright);
}

// Each border key takes either one value for all sides or a mapping by side, and the two forms
// fail with different wording.
TEST(BorderReaders, WidthColorAndStyleByRoute) {
  // These three tails begin with a comma because each case writes "invalid type: ..." and the node
  // found in front of them.
  const std::string kWidthType = ", expected a border width in pt or a { top/right/bottom/left } map";
  const std::string kColorType = ", expected a #rrggbb color or a { top/right/bottom/left } map";
  const std::string kStyleType = ", expected solid | double | dashed | dotted, or a { top/right/bottom/left } map";
  // An unknown key in a side mapping gets this message for all three border keys, in place of the
  // usual unknown-field list.
  auto side = [](std::string_view k) {
    return "unknown border side `" + std::string(k) + "` (expected top/right/bottom/left)";
  };
  // Used when a single border style is given for all sides. The same bad word under a side goes
  // through the keyword reader and is worded with kKind instead: `Dashed` alone gives this
  // message, {top: Dashed} gives "unknown variant".
  auto border_style = [](std::string_view t) {
    return "unknown border style `" + std::string(t) + "` (expected solid, double, dashed or dotted)";
  };
  const std::string kKind = "`, expected one of `solid`, `double`, `dashed`, `dotted`";
  struct Case {
    std::string style;
    std::string streamed, buffered;
  };
  // The sign of a width is checked after the whole mapping is read, so {top: -1, middle: 2}
  // reports the unknown side and {top: -1, left: red} the wrong type. Negative zero passes. Widths
  // are bare numbers, so 1pt is refused both alone and under a side. '<<' is treated as an
  // ordinary, unknown side and not as a merge. A colour given as 123 is refused alone on every
  // route, but under a side the streamed route keeps it as text.
  const Case cases[] = {
      {"{borderWidth: 0}", "(read)", "(read)"},
      {"{borderWidth: -0.0}", "(read)", "(read)"},
      {"{borderWidth: 1.5}", "(read)", "(read)"},
      {"{borderWidth: -1}", "border width must not be negative", "border width must not be negative"},
      {"{borderWidth: -0.5}", "border width must not be negative", "border width must not be negative"},
      {"{borderWidth: 1pt}", "invalid type: string \"1pt\"" + kWidthType, "invalid type: string \"1pt\"" + kWidthType},
      {"{borderWidth: '2'}", "invalid type: string \"2\"" + kWidthType, "invalid type: string \"2\"" + kWidthType},
      {"{borderWidth: [1, 2, 3, 4]}", "invalid type: sequence" + kWidthType, "invalid type: sequence" + kWidthType},
      {"{borderWidth: true}", "invalid type: boolean `true`" + kWidthType, "invalid type: boolean `true`" + kWidthType},
      {"{borderWidth: {top: 1}}", "(read)", "(read)"},
      {"{borderWidth: {}}", "(read)", "(read)"},
      {"{borderWidth: {Top: 1}}", side("Top"), side("Top")},
      {"{borderWidth: {'<<': 1}}", side("<<"), side("<<")},
      {"{borderWidth: {top: -1, middle: 2}}", side("middle"), side("middle")},
      {"{borderWidth: {top: -1, left: -2}}", "border width must not be negative", "border width must not be negative"},
      {"{borderWidth: {top: -2, left: 1}}", "border width must not be negative", "border width must not be negative"},
      {"{borderWidth: {top: -1, left: red}}", "invalid type: string \"red\", expected f64",
       "invalid type: string \"red\", expected f64"},
      {"{borderWidth: {top: 2pt}}", "invalid type: string \"2pt\", expected f64",
       "invalid type: string \"2pt\", expected f64"},
      {"{borderWidth: {top: ~}}", "invalid type: unit value, expected f64", "invalid type: unit value, expected f64"},
      {"{borderWidth: {top: 0x10}}", "invalid type: integer `16`, expected f64", "(read)"},
      {"{borderColor: '#ff0000'}", "(read)", "(read)"},
      {"{borderColor: red}", "(read)", "(read)"},
      {"{borderColor: 123}", "invalid type: integer `123`" + kColorType, "invalid type: integer `123`" + kColorType},
      {"{borderColor: true}", "invalid type: boolean `true`" + kColorType, "invalid type: boolean `true`" + kColorType},
      {"{borderColor: [red]}", "invalid type: sequence" + kColorType, "invalid type: sequence" + kColorType},
      {"{borderColor: {left: red}}", "(read)", "(read)"},
      {"{borderColor: {top: 123}}", "(read)", "invalid type: integer `123`, expected a string"},
      {"{borderColor: {top: ~}}", "(read)", "invalid type: unit value, expected a string"},
      {"{borderColor: {top: [red]}}", "invalid type: sequence, expected a string",
       "invalid type: sequence, expected a string"},
      {"{borderColor: {center: red}}", side("center"), side("center")},
      {"{borderStyle: dashed}", "(read)", "(read)"},
      {"{borderStyle: Dashed}", border_style("Dashed"), border_style("Dashed")},
      {"{borderStyle: Solid}", border_style("Solid"), border_style("Solid")},
      {"{borderStyle: none}", border_style("none"), border_style("none")},
      {"{borderStyle: ' solid'}", border_style(" solid"), border_style(" solid")},
      {"{borderStyle: 1}", "invalid type: integer `1`" + kStyleType, "invalid type: integer `1`" + kStyleType},
      {"{borderStyle: [solid]}", "invalid type: sequence" + kStyleType, "invalid type: sequence" + kStyleType},
      {"{borderStyle: {top: dashed}}", "(read)", "(read)"},
      {"{borderStyle: {top: Dashed}}", "unknown variant `Dashed" + kKind, "unknown variant `Dashed" + kKind},
      {"{borderStyle: {top: wavy}}", "unknown variant `wavy" + kKind, "unknown variant `wavy" + kKind},
      {"{borderStyle: {dashed: ~}}", side("dashed"), side("dashed")},
      {"{borderStyle: {top: null}}", "unknown variant `null" + kKind, "invalid type: unit value, expected string or map"},
      {"{borderStyle: {top: }}", "unknown variant `" + kKind, "invalid type: unit value, expected string or map"},
      {"{borderStyle: {top: {dotted: ~}}}", "invalid type: map, expected a YAML tag starting with '!'", "(read)"},
  };
  // As above, both buffered routes are held to the same column.
  for (const auto& c : cases) {
    EXPECT_EQ(message<Style>(S, c.style), c.streamed) << c.style;
    EXPECT_EQ(message<Style>(B, c.style), c.buffered) << c.style;
    EXPECT_EQ(message<Style>(T, c.style), c.buffered) << c.style;
  }
  // A tagged one-value form is an "enum"; a tagged side style names its keyword.
  EXPECT_EQ(message<Style>(S, "{borderStyle: !dashed }"), "invalid type: enum" + kStyleType);
  EXPECT_EQ(message<Style>(S, "{borderWidth: !w 1}"), "invalid type: enum" + kWidthType);
  EXPECT_EQ(message<Style>(S, "{borderColor: !c red}"), "invalid type: enum" + kColorType);
  EXPECT_EQ(message<Style>(T, "{borderColor: !c red}"), "invalid type: enum" + kColorType);
  // Under a side a tag does select the keyword, whereas a tag on the whole value is refused. Index
  // 0 is the top side.
  EXPECT_EQ(on<Style>(S, "{borderStyle: {top: !dotted }}").value().border_style->sides()[0], BorderStyleKind::Dotted);
  // The array runs top, right, bottom, left. Streamed side colours are plain text, so 123 becomes
  // "123", an empty value becomes "" and ~ stays a literal "~"; only the right side, which is not
  // written, is unset.
  EXPECT_EQ(on<Style>(S, "{borderColor: {top: 123, left: ~, bottom: }}").value().border_color->sides(),
            (std::array<std::optional<std::string>, 4>{"123", std::nullopt, "", "~"}));
  // A colour is kept exactly as written.
  EXPECT_EQ(on<Style>(B, "{borderColor: ' Red '}").value().border_color->sides()[3], " Red ");
}

// Shows what sides() puts in for a side that is not written: zero for widths, solid for styles and
// no value for colours.
TEST(BorderSides, ExpandToFourSides) {
  // Goes through value(), so a text that fails to read stops the test instead of comparing an
  // empty style.
  auto style = [](std::string_view text) { return on<Style>(B, text).value(); };
  EXPECT_EQ(style("{borderWidth: 2}").border_width->sides(), (std::array<double, 4>{2, 2, 2, 2}));
  EXPECT_EQ(style("{borderWidth: {top: 2}}").border_width->sides(), (std::array<double, 4>{2, 0, 0, 0}));
  // Written order does not matter: left 1 and right 3 land in places 3 and 1, giving {0, 3, 0, 1}.
  EXPECT_EQ(style("{borderWidth: {left: 1, right: 3}}").border_width->sides(), (std::array<double, 4>{0, 3, 0, 1}));
  // An empty mapping still sets the key, here with four zero widths; the arrow would have nothing
  // to read otherwise.
  EXPECT_EQ(style("{borderWidth: {}}").border_width->sides(), (std::array<double, 4>{0, 0, 0, 0}));
  // Widths have no upper limit in the reader.
  EXPECT_EQ(style("{borderWidth: 5000}").border_width->sides(), (std::array<double, 4>{5000, 5000, 5000, 5000}));

  using K = BorderStyleKind;
  EXPECT_EQ(style("{borderStyle: dashed}").border_style->sides(), (std::array<K, 4>{K::Dashed, K::Dashed, K::Dashed, K::Dashed}));
  // A side that is left out is solid even though another side has its own style.
  EXPECT_EQ(style("{borderStyle: {bottom: dotted}}").border_style->sides(),
            (std::array<K, 4>{K::Solid, K::Solid, K::Dotted, K::Solid}));
  EXPECT_EQ(style("{borderStyle: {top: double}}").border_style->sides(),
            (std::array<K, 4>{K::Double, K::Solid, K::Solid, K::Solid}));
  EXPECT_EQ(style("{borderStyle: {}}").border_style->sides(), (std::array<K, 4>{K::Solid, K::Solid, K::Solid, K::Solid}));

  using C = std::array<std::optional<std::string>, 4>;
  EXPECT_EQ(style("{borderColor: '#ff0000'}").border_color->sides(), (C{"#ff0000", "#ff0000", "#ff0000", "#ff0000"}));
  // A side without a colour stays empty instead of taking the colour of its neighbour, so the code
  // that draws it can tell that none was given.
  EXPECT_EQ(style("{borderColor: {left: red}}").border_color->sides(), (C{std::nullopt, std::nullopt, std::nullopt, "red"}));
  EXPECT_EQ(style("{borderColor: {}}").border_color->sides(), (C{}));
}

// Lines have a style record of their own with four keys, in the order width, colour, opacity,
// style; the braced values below follow that order.
TEST(LineStyleReader, MapAndSequenceForms) {
  for (Route r : {B, T}) {
    EXPECT_EQ(on<LineStyle>(r, "{}").value(), LineStyle{});
    EXPECT_EQ(on<LineStyle>(r, "{width: 0.5, style: dashed}").value(),
              (LineStyle{0.5, std::nullopt, std::nullopt, BorderStyleKind::Dashed}));
    // The keyword may also be a single-key mapping here, as it may for style keys on these routes.
    EXPECT_EQ(on<LineStyle>(r, "{width: 0.5, color: '#ff0000', opacity: 0.5, style: {dotted: ~}}").value(),
              (LineStyle{0.5, "#ff0000", 0.5, BorderStyleKind::Dotted}));
    // No ranges are enforced: a width of -3 reads here, whereas a negative `borderWidth` is
    // refused.
    EXPECT_EQ(on<LineStyle>(r, "{width: -3, opacity: 7}").value(), (LineStyle{-3, std::nullopt, 7, std::nullopt}));
    // The sequence fills keys from the front, so opacity and style stay unset.
    EXPECT_EQ(on<LineStyle>(r, "[1, red]").value(), (LineStyle{1, "red", std::nullopt, std::nullopt}));
    // Width is a bare number and takes no unit, not even pt. Null is refused, while an empty
    // mapping above gives the default record.
    const std::pair<std::string, std::string> cases[] = {
        {"{dash: true}", "unknown field `dash`, expected one of `width`, `color`, `opacity`, `style`"},
        {"{width: 2pt}", "invalid type: string \"2pt\", expected f64"},
        {"{width: 0.5mm}", "invalid type: string \"0.5mm\", expected f64"},
        {"{color: 5}", "invalid type: integer `5`, expected a string"},
        {"{style: wavy}", "unknown variant `wavy`, expected one of `solid`, `double`, `dashed`, `dotted`"},
        {"[1, red, 1, solid, 5]", "invalid length 5, expected 4 elements in sequence"},
        {"~", "invalid type: unit value, expected struct LineStyle"},
        {"solid", "invalid type: string \"solid\", expected struct LineStyle"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(message<LineStyle>(r, text), want) << text;
  }
}

// Reads styles through a template root, which adds what the single-record tests cannot show:
// names, aliases, and the path and position in an error.
TEST(StylesMap, NamedStylesOnTheStreamedRoute) {
  auto root = on<st::Root>(S, "styles: {b: {}, A: {}, a: {}, heading: {fontSize: 14pt, fontWeight: bold}}").value();
  std::vector<std::string> names;
  for (const auto& [name, s] : root.styles) names.push_back(name);
  // The document order is b, A, a, heading. The map sorts by bytes, which puts capitals before
  // small letters.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "heading"}));
  // operator[] on a map inserts a missing name, so root cannot be const here; the later checks use
  // at(), which throws instead.
  EXPECT_EQ(root.styles["heading"].font_weight, FontWeight::Bold);
  EXPECT_EQ(root.styles["b"], Style{});
  EXPECT_FALSE(root.defaults.style);

  // A key with nothing after it gives an empty map, but a written ~ is refused, as the first error
  // case shows.
  EXPECT_TRUE(on<st::Root>(S, "styles:\n").value().styles.empty());
  // The same holds for one named style: left blank it is an empty style, while ~ is an error.
  EXPECT_EQ(on<st::Root>(S, "styles:\n  heading:\n").value().styles.at("heading"), Style{});
  // The default style is optional, so blank and ~ both mean no style.
  EXPECT_FALSE(on<st::Root>(S, "defaults:\n  style:\n").value().defaults.style);
  EXPECT_FALSE(on<st::Root>(S, "defaults: {style: ~}").value().defaults.style);
  EXPECT_EQ(on<st::Root>(S, "defaults: {style: {color: 1}}").value().defaults.style->color, "1");
  // An alias reads as the node it names, a keyword included.
  auto aliased = on<st::Root>(S, "styles: {a: {fontWeight: &w bold, borderWidth: &b {top: 2}}, "
                                 "b: {fontWeight: *w, borderWidth: *b}}").value();
  EXPECT_EQ(aliased.styles.at("b"), aliased.styles.at("a"));
  // The equality above would also hold if both weights had been lost, so one real value is checked
  // as well.
  EXPECT_EQ(aliased.styles.at("b").font_weight, FontWeight::Bold);

  // `display` is the whole message, with a path in front and a position behind. `tracker` is the
  // path the reader was on when it failed, and it can go deeper than the displayed one.
  struct Case {
    std::string text;
    std::string display;
    std::string tracker;
  };
  // Columns count from 1, so the ~ in "styles: ~" is at column 9. An unknown key is left off the
  // displayed path but stays in the tracker. A failed `fontSize` shows only `styles.heading` and
  // the place of the key, while the tracker reaches `fontSize`. For `textCombineUpright`, 300
  // fails at the number itself, column 34, and the path ends in `digits`; 7 fails only after the
  // mapping is read, so it points to the opening brace at column 25 and the path stops one level
  // higher.
  const Case cases[] = {
      {"styles: ~", "styles: invalid type: unit value, expected a map at line 1 column 9", "styles"},
      {"styles: [a]", "styles: invalid type: sequence, expected a map at line 1 column 9", "styles"},
      {"styles:\n  heading: ~\n", "styles.heading: invalid type: unit value, expected struct Style at line 2 column 12",
       "styles.heading"},
      {"styles:\n  heading: [12]\n",
       "styles.heading: invalid type: sequence, expected struct Style at line 2 column 12", "styles.heading"},
      {"styles:\n  body: {fontsize: 12}\n",
       "styles.body: unknown field `fontsize`, expected " + kStyleKeys + " at line 2 column 10", "styles.body.fontsize"},
      {"styles:\n  heading:\n    fontWeight: Bold\n",
       "styles.heading.fontWeight: unknown variant `Bold`, expected `normal` or `bold` at line 3 column 17",
       "styles.heading.fontWeight"},
      {"styles:\n  heading:\n    fontWeight: !bold x\n",
       "styles.heading.fontWeight: invalid value: string \"x\", expected null at line 3 column 17",
       "styles.heading.fontWeight.bold"},
      {"styles:\n  heading:\n    letterSpacing: 10%\n",
       "styles.heading.letterSpacing: letterSpacing does not take `%`; use pt, mm/cm/in, or em/rem at line 3 column 20",
       "styles.heading.letterSpacing"},
      {"styles:\n  heading:\n    fontSize: 12px\n",
       "styles.heading: invalid length `12px`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` "
       "suffixed string at line 3 column 5",
       "styles.heading.fontSize"},
      {"styles:\n  heading:\n    textDecoration: overline\n",
       "styles.heading.textDecoration: invalid value: string \"overline\", expected " + kDecoration +
           " at line 3 column 21",
       "styles.heading.textDecoration"},
      {"styles:\n  box:\n    borderWidth: {top: x}\n",
       "styles.box.borderWidth.top: invalid type: string \"x\", expected f64 at line 3 column 24",
       "styles.box.borderWidth.top"},
      {"styles:\n  box:\n    borderWidth: {Top: 1}\n",
       "styles.box.borderWidth: unknown border side `Top` (expected top/right/bottom/left) at line 3 column 19",
       "styles.box.borderWidth"},
      {"styles:\n  box:\n    borderWidth: {top: -1}\n",
       "styles.box.borderWidth: border width must not be negative at line 3 column 18", "styles.box.borderWidth"},
      {"styles:\n  box:\n    borderStyle: {top: wavy}\n",
       "styles.box.borderStyle.top: unknown variant `wavy`, expected one of `solid`, `double`, `dashed`, `dotted` at "
       "line 3 column 24",
       "styles.box.borderStyle.top"},
      {"styles:\n  heading:\n    textCombineUpright: {digits: 7}\n",
       "styles.heading.textCombineUpright: textCombineUpright digits must be 2..=4, got 7 at line 3 column 25",
       "styles.heading.textCombineUpright"},
      {"styles:\n  heading:\n    textCombineUpright: {digits: 300}\n",
       "styles.heading.textCombineUpright.digits: invalid value: integer `300`, expected u8 at line 3 column 34",
       "styles.heading.textCombineUpright.digits"},
      {"defaults:\n  style: [1]\n",
       "defaults.style: invalid type: sequence, expected struct Style at line 2 column 10", "defaults.style"},
      {"defaults:\n  style:\n    opacity: '1'\n",
       "defaults.style.opacity: invalid type: string \"1\", expected f64 at line 3 column 14",
       "defaults.style.opacity"},
  };
  for (const auto& c : cases) {
    auto r = on<st::Root>(S, c.text);
    // Must stop the test when the text reads, because error() below needs a failed result.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().display(), c.display) << c.text;
    EXPECT_EQ(r.error().tracker, c.tracker) << c.text;
  }
}

// A style can set keys that have no effect on a text span or on a shape. These two lists name such
// keys, and only those the style really sets.
TEST(IgnoredKeys, SpanAndShapeLists) {
  using L = std::vector<std::string_view>;
  Style none;
  EXPECT_EQ(none.ignored_span_keys(), L{});
  EXPECT_EQ(none.ignored_shape_keys(), L{});

  auto s = on<Style>(B, "{color: red, fontSize: 12}").value();
  EXPECT_EQ(s.ignored_span_keys(), L{});
  // The order is fixed by the list and not by the document: `color` is written first but comes out
  // second.
  EXPECT_EQ(s.ignored_shape_keys(), (L{"fontSize", "color"}));

  s = on<Style>(B, "{opacity: 1, backgroundColor: red, lineHeight: 1.2}").value();
  // Background and opacity count for shapes but not for spans, so a single style gives two
  // different lists.
  EXPECT_EQ(s.ignored_span_keys(), (L{"lineHeight", "backgroundColor", "opacity"}));
  EXPECT_EQ(s.ignored_shape_keys(), (L{"lineHeight"}));

  s = on<Style>(B, "{letterSpacing: 1, fontSize: 12}").value();
  // `letterSpacing` follows `fontSize` here because both were set; neither is reported for a shape
  // that leaves them out.
  EXPECT_EQ(s.ignored_shape_keys(), (L{"fontSize", "letterSpacing"}));

  // A key written as null is not set.
  s = on<Style>(B, "{opacity: ~, textDecoration: none}").value();
  EXPECT_EQ(s.ignored_span_keys(), L{});
  // `none` is a set value and is therefore reported, although it draws nothing.
  EXPECT_EQ(s.ignored_shape_keys(), (L{"textDecoration"}));

  // The sequence form gives all 24 keys a value, so each list below is complete and its order is
  // fully pinned.
  s = on<Style>(B,
                "[12, Serif, 1.2, red, left, top, normal, normal, none, blue, 1, red, solid, 2, clip, bold, italic, "
                "1, hidden, underline, 0.5, vertical_rl, upright, all]")
          .value();
  // Sixteen of the 24 keys. The other eight, among them the font keys, colour, decoration and
  // `textCombineUpright`, do apply to a span.
  EXPECT_EQ(s.ignored_span_keys(),
            (L{"lineHeight", "textAlign", "verticalAlign", "lineBreak", "textSpacingTrim", "hangingPunctuation",
               "backgroundColor", "borderWidth", "borderColor", "borderStyle", "borderRadius", "textOverflow",
               "overflow", "opacity", "writingMode", "textOrientation"}));
  // Eighteen keys; only background, the four border keys and opacity apply to a shape. This list
  // has an order of its own: weight, font style and letter spacing come before line height and
  // colour, unlike in the key list.
  EXPECT_EQ(s.ignored_shape_keys(),
            (L{"fontSize", "fontFamily", "fontWeight", "fontStyle", "letterSpacing", "lineHeight", "color",
               "textAlign", "verticalAlign", "lineBreak", "textSpacingTrim", "hangingPunctuation", "textOverflow",
               "overflow", "textDecoration", "writingMode", "textOrientation", "textCombineUpright"}));
}

}  // namespace
}  // namespace style
}  // namespace tavorin::core
