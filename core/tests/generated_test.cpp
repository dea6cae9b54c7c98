// List, page-number, page-break and QR-code items, on both routes.
#include <gtest/gtest.h>

#include <string>

#include "route_reading.h"
#include "tavorin/core/model/item.h"

namespace tavorin::core::testing {
namespace {

using namespace model;

// One input that must be refused, with the exact message. Messages are compared whole, so a change
// in wording or in the order of listed field names fails the test.
struct Refusal {
  std::string text, error;
};

// `data` is the one key a list item cannot do without. All others may be left out, and then
// optionals are unset, collections are empty and the style equals a default Style.
TEST(ListItem, Reading) {
  for (Route w : kItemRoutes) {
    ListItem l = item_as<ListItem>(w, "{type: list, data: {key: entries}}");
    EXPECT_EQ(l.data.key, "entries");
    // Joining optionals with || asks whether each has a value, so the check fails as soon as one
    // field is set.
    EXPECT_FALSE(l.id || l.visible || l.box || l.text || l.overflow_text);
    EXPECT_TRUE(l.bindings.empty() && l.style_names.empty());
    EXPECT_EQ(l.style, style::Style{});
    ListItem full = item_as<ListItem>(
        w, "{type: list, id: l, visible: [v], box: {w: 100}, data: [entries], text: '{name} ({qty})', bindings: "
           "{qty: [amount]}, overflowText: '+ more', styleNames: [li], style: {}}");
    EXPECT_EQ(full.text, "{name} ({qty})");
    EXPECT_EQ(full.bindings.at("qty").key, "amount");
    EXPECT_EQ(full.overflow_text, "+ more");
    EXPECT_EQ(full.style_names, std::vector<std::string>{"li"});
    // A null leaves an optional text unset, the same as leaving the key out. The style names and
    // bindings do not allow this, as the refusals below show.
    EXPECT_FALSE(item_as<ListItem>(w, "{type: list, data: [k], text: ~, overflowText: ~}").text);
    // In the sequence form the first element is the type and the rest fill the fields in order:
    // three nulls for id, visible and box, then [k] for data and t for text.
    EXPECT_EQ(item_as<ListItem>(w, "[list, ~, ~, ~, [k], t]").text, "t");
  }
  // Keys are case-sensitive, and an unknown key is reported even when `data` is missing too. The
  // type word is not counted in lengths: `[list, ~, ~, ~]` leaves three values, and 3 is the
  // zero-based place of the required `data` that was not reached.
  const Refusal refusals[] = {
      {"{type: list}", "missing field `data`"},
      {"{type: list, Text: t}",
       "unknown field `Text`, expected one of `id`, `visible`, `box`, `data`, `text`, `bindings`, `overflowText`, "
       "`styleNames`, `style`"},
      {"{type: list, OverflowText: t, data: [k]}",
       "unknown field `OverflowText`, expected one of `id`, `visible`, `box`, `data`, `text`, `bindings`, "
       "`overflowText`, `styleNames`, `style`"},
      {"[list, ~, ~, ~]", "invalid length 3, expected struct ListItem with 9 elements"},
      {"{type: list, data: [k], styleNames: ~}", "invalid type: unit value, expected a sequence"},
      {"{type: list, data: [k], bindings: ~}", "invalid type: unit value, expected a map"},
      {"{type: list, data: ~}", "invalid type: unit value, expected struct Binding"},
      {"{type: list, data: [k], text: 5}", "invalid type: integer `5`, expected a string"},
  };
  // Both routes must give the same message for the same text, so one expected string serves them
  // both.
  for (Route w : kItemRoutes) {
    for (const auto& c : refusals) EXPECT_EQ(item_error(w, c.text), c.error) << c.text;
  }
}

TEST(PageNumberItem, Reading) {
  for (Route w : kItemRoutes) {
    // A page number needs nothing but its type, and the one-element sequence is the shortest way
    // to write it.
    PageNumberItem p = item_as<PageNumberItem>(w, "[page_number]");
    EXPECT_FALSE(p.id || p.visible || p.box || p.format);
    EXPECT_TRUE(p.style_names.empty());
    PageNumberItem f = item_as<PageNumberItem>(
        w, "{type: page_number, format: '{page} / {pages}', box: {w: 40}, styleNames: [small], style: {}}");
    EXPECT_EQ(f.format, "{page} / {pages}");
    EXPECT_TRUE(f.box);
    EXPECT_FALSE(item_as<PageNumberItem>(w, "{type: page_number, format: ~}").format);
  }
  // Seven values follow the type in the first row, one more than the six fields. The style names
  // and style are written as [] and {} so that reading gets as far as the surplus value.
  const Refusal refusals[] = {
      {"[page_number, ~, ~, ~, ~, [], {}, x]", "invalid length 7, expected 6 elements in sequence"},
      {"{type: page_number, format: 1}", "invalid type: integer `1`, expected a string"},
      {"{type: page_number, text: x}",
       "unknown field `text`, expected one of `id`, `visible`, `box`, `format`, `styleNames`, `style`"},
  };
  for (Route w : kItemRoutes) {
    for (const auto& c : refusals) EXPECT_EQ(item_error(w, c.text), c.error) << c.text;
  }
}

// A page break takes just `id` and `visible`. A box or style is refused as an unknown field, not
// ignored, and with two known names the message reads "expected `id` or `visible`" without the
// words "one of".
TEST(PageBreakItem, Reading) {
  for (Route w : kItemRoutes) {
    PageBreakItem p = item_as<PageBreakItem>(w, "{type: page_break, id: pb, visible: {key: k}}");
    EXPECT_EQ(p.id, "pb");
    EXPECT_EQ(p.visible->key, "k");
    EXPECT_FALSE(item_as<PageBreakItem>(w, "[page_break]").id);
    EXPECT_EQ(item_error(w, "{type: page_break, box: {}}"), "unknown field `box`, expected `id` or `visible`");
    EXPECT_EQ(item_error(w, "{type: page_break, style: {}}"), "unknown field `style`, expected `id` or `visible`");
    EXPECT_EQ(item_error(w, "[page_break, a, ~, x]"), "invalid length 3, expected 2 elements in sequence");
  }
}

TEST(QrCodeItem, Reading) {
  for (Route w : kItemRoutes) {
    // Neither `text` nor `data` is required when reading, so a code with no content at all is
    // accepted at this stage.
    QrCodeItem q = item_as<QrCodeItem>(w, "{type: qr_code}");
    EXPECT_FALSE(q.id || q.visible || q.box || q.text || q.data || q.error_correction);
    EXPECT_TRUE(q.bindings.empty() && q.style_names.empty());
    QrCodeItem full = item_as<QrCodeItem>(
        w, "{type: qr_code, text: 'https://x.test/{id}', data: [url], bindings: {id: [order.id]}, errorCorrection: "
           "quartile, box: {w: 60, h: 60}}");
    EXPECT_EQ(full.text, "https://x.test/{id}");
    EXPECT_EQ(full.data->key, "url");
    EXPECT_EQ(full.bindings.at("id").key, "order.id");
    EXPECT_EQ(full.error_correction, EcLevel::Quartile);
    // The quotes make this a string. An unquoted number is refused for the same key in the table
    // below, since no number is turned into text.
    EXPECT_EQ(item_as<QrCodeItem>(w, "{type: qr_code, text: '12'}").text, "12");
    struct Level {
      std::string text;
      std::optional<EcLevel> want;
    };
    // A level can be a plain word or a map with that word as its single key and null as its value.
    // A bare null leaves the level unset.
    const Level levels[] = {{"low", EcLevel::Low},   {"medium", EcLevel::Medium},   {"quartile", EcLevel::Quartile},
                            {"high", EcLevel::High}, {"{high: ~}", EcLevel::High}, {"~", std::nullopt}};
    for (const auto& l : levels) {
      EXPECT_EQ(item_as<QrCodeItem>(w, "{type: qr_code, errorCorrection: " + l.text + "}").error_correction, l.want)
          << l.text;
    }
  }
  const std::string levels = "one of `low`, `medium`, `quartile`, `high`";
  // Levels are matched by the full lower-case word, so single letters and numbers are refused. In
  // the map form the value must be empty, hence "expected unit" for `{high: 1}`, and a second key
  // is refused even if both names are known.
  const Refusal refusals[] = {
      {"{type: qr_code, errorCorrection: H}", "unknown variant `H`, expected " + levels},
      {"{type: qr_code, errorCorrection: Q}", "unknown variant `Q`, expected " + levels},
      {"{type: qr_code, errorCorrection: M}", "unknown variant `M`, expected " + levels},
      {"{type: qr_code, errorCorrection: 2}", "invalid type: integer `2`, expected string or map"},
      {"{type: qr_code, errorCorrection: {high: 1}}", "invalid type: integer `1`, expected unit"},
      {"{type: qr_code, errorCorrection: {high: ~, low: ~}}", "invalid value: map, expected map with a single key"},
      {"{type: qr_code, text: 12345}", "invalid type: integer `12345`, expected a string"},
      {"{type: qr_code, styleNames: ~}", "invalid type: unit value, expected a sequence"},
  };
  for (Route w : kItemRoutes) {
    for (const auto& c : refusals) EXPECT_EQ(item_error(w, c.text), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tavorin::core::testing
