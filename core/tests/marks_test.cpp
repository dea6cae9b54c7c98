// Mark conditions, text marks, and the checkbox and ellipse items, on both routes.
#include <gtest/gtest.h>

#include <string>

#include "route_reading.h"
#include "tavorin/core/model/item.h"

namespace tavorin::core::testing {
namespace {

using namespace model;

TEST(MarkBinding, Reading) {
  struct Case {
    std::string text;
    MarkBinding want;
  };
  // The expected values list key, equals and scope, the same order the sequence form uses. The
  // type of equals is part of the result: '1' stays a string, 1 is unsigned, -2 is signed, and
  // 'true' differs from true. A null equals or scope reads as not given, and a sequence may stop
  // early once it has its key.
  const Case cases[] = {
      {"{key: paid}", {"paid", std::nullopt, std::nullopt}},
      {"[order.paid]", {"order.paid", std::nullopt, std::nullopt}},
      {"{key: k, equals: '1'}", {"k", EqualsValue(std::string("1")), std::nullopt}},
      {"{key: k, equals: 1}", {"k", EqualsValue(std::uint64_t{1}), std::nullopt}},
      {"{key: k, equals: -2}", {"k", EqualsValue(std::int64_t{-2}), std::nullopt}},
      {"{key: k, equals: 0.5}", {"k", EqualsValue(0.5), std::nullopt}},
      {"{key: k, equals: true}", {"k", EqualsValue(true), std::nullopt}},
      {"{key: k, equals: 'true'}", {"k", EqualsValue(std::string("true")), std::nullopt}},
      {"{key: k, equals: ~, scope: ~}", {"k", std::nullopt, std::nullopt}},
      {"[k, a, document]", {"k", EqualsValue(std::string("a")), BindingScope::Document}},
      {"{scope: element, key: k}", {"k", std::nullopt, BindingScope::Element}},
  };
  struct Refusal {
    std::string text, error;
  };
  // A missing key is reported differently by form: an empty map names the field, an empty sequence
  // gives its length. Null is refused for key although equals and scope accept it. A fourth
  // sequence element is an error even when the first three are good.
  const Refusal refusals[] = {
      {"{}", "missing field `key`"},
      {"{equals: 1}", "missing field `key`"},
      {"{key: k, equals: [a, b]}", "`equals` must be a string, number, or boolean"},
      {"{key: k, equals: {a: 1}}", "`equals` must be a string, number, or boolean"},
      {"{key: 3}", "invalid type: integer `3`, expected a string"},
      {"{key: ~}", "invalid type: unit value, expected a string"},
      {"{key: k, collapse: true}", "unknown field `collapse`, expected one of `key`, `equals`, `scope`"},
      {"{key: k, scope: page}", "unknown variant `page`, expected `element` or `document`"},
      {"[]", "invalid length 0, expected struct MarkBinding with 3 elements"},
      {"[a, 1, element, x]", "invalid length 4, expected 3 elements in sequence"},
  };
  for (Route w : kItemRoutes) {
    for (const auto& c : cases) {
      auto r = on<MarkBinding>(w, c.text);
      ASSERT_TRUE(r) << c.text << ": " << r.error().display();
      EXPECT_EQ(*r, c.want) << c.text;
    }
    // The displayed text must match in full on each route, so an error that differs between routes
    // fails here.
    for (const auto& c : refusals) EXPECT_EQ(display<MarkBinding>(w, c.text), c.error) << c.text;
  }
}

TEST(TextMark, Reading) {
  for (Route w : kItemRoutes) {
    auto empty = on<TextMark>(w, "{}");
    ASSERT_TRUE(empty);
    // One check covers both optionals: it fails if either of them was set by an empty map.
    EXPECT_FALSE(empty->data || empty->padding);
    EXPECT_TRUE(empty->style_names.empty());
    EXPECT_EQ(empty->style, style::Style{});
    // Unquoted yes is read as text, not as a boolean, which is why the binding below expects the
    // string "yes".
    auto full = on<TextMark>(w, "{data: {key: k, equals: yes}, padding: 3, styleNames: [circle], style: {borderWidth: 1}}");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->data, (MarkBinding{"k", EqualsValue(std::string("yes")), std::nullopt}));
    EXPECT_TRUE(full->padding);
    EXPECT_EQ(full->style_names, std::vector<std::string>{"circle"});
    EXPECT_TRUE(full->style.border_width);
    // The inner [k] is itself a binding in sequence form with only its key, and '2mm' falls in the
    // padding position. The style names and style are left off the end.
    auto seq = on<TextMark>(w, "[[k], '2mm']");
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->data->key, "k");
    EXPECT_EQ(seq->padding, geometry::Length::physical(2, geometry::PhysicalUnit::Mm));
    auto nulls = on<TextMark>(w, "{data: ~, padding: ~}");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->data || nulls->padding);

    struct Refusal {
      std::string text, error;
    };
    // Errors inside the nested binding come out with the same text as when a binding is read
    // alone. Null is refused for styleNames, unlike for data and padding: an empty list is had by
    // leaving the field out.
    const Refusal refusals[] = {
        {"{color: red}", "unknown field `color`, expected one of `data`, `padding`, `styleNames`, `style`"},
        {"{data: {}}", "missing field `key`"},
        {"{data: {key: k, equals: [1]}}", "`equals` must be a string, number, or boolean"},
        {"{styleNames: ~}", "invalid type: unit value, expected a sequence"},
        {"{styleNames: [7]}", "invalid type: integer `7`, expected a string"},
    };
    for (const auto& c : refusals) EXPECT_EQ(display<TextMark>(w, c.text), c.error) << c.text;
  }
}

TEST(CheckboxItem, Reading) {
  for (Route w : kItemRoutes) {
    // Only the type is required. The optionals stay empty, and the style names and style take
    // their defaults.
    CheckboxItem c = item_as<CheckboxItem>(w, "{type: checkbox}");
    EXPECT_FALSE(c.id || c.visible || c.box || c.checked || c.data);
    EXPECT_TRUE(c.style_names.empty());
    EXPECT_EQ(c.style, style::Style{});
    EXPECT_EQ(item_as<CheckboxItem>(w, "{type: checkbox, checked: true}").checked, true);
    // An explicit false must stay distinct from a value not given, so it is compared with false.
    // EXPECT_FALSE on the optional, as in the next check, tests only that nothing is held.
    EXPECT_EQ(item_as<CheckboxItem>(w, "{type: checkbox, checked: false}").checked, false);
    EXPECT_FALSE(item_as<CheckboxItem>(w, "{type: checkbox, checked: ~}").checked);
    // Both are kept; which one wins is decided later.
    CheckboxItem both = item_as<CheckboxItem>(w, "{type: checkbox, checked: true, data: {key: agreed}}");
    EXPECT_EQ(both.checked, true);
    EXPECT_EQ(both.data->key, "agreed");
    // The type name takes the first place in a sequence, followed by id, visible, box, checked and
    // data. The null leaves visible unset, and [flag] is a nested binding with only a key.
    CheckboxItem seq = item_as<CheckboxItem>(w, "[checkbox, c1, ~, {w: 10, h: 10}, false, [flag]]");
    EXPECT_EQ(seq.id, "c1");
    EXPECT_TRUE(seq.box);
    EXPECT_EQ(seq.checked, false);
    EXPECT_EQ(seq.data->key, "flag");
    struct Refusal {
      std::string text, error;
    };
    // No text or number is converted to a boolean, so yes is refused as a string. In the row with
    // two nulls the error comes from styleNames, since a null data is allowed. The type name is
    // not counted in sequence lengths: the last row has nine entries, reported as 8 against the 7
    // fields.
    const Refusal refusals[] = {
        {"{type: checkbox, checked: 'true'}", "invalid type: string \"true\", expected a boolean"},
        {"{type: checkbox, checked: 1}", "invalid type: integer `1`, expected a boolean"},
        {"{type: checkbox, checked: yes}", "invalid type: string \"yes\", expected a boolean"},
        {"{type: checkbox, data: {equals: 1}}", "missing field `key`"},
        {"{type: checkbox, data: ~, styleNames: ~}", "invalid type: unit value, expected a sequence"},
        {"{type: checkbox, anchor: a}",
         "unknown field `anchor`, expected one of `id`, `visible`, `box`, `checked`, `data`, `styleNames`, `style`"},
        {"[checkbox, ~, ~, ~, ~, ~, [], {}, x]", "invalid length 8, expected 7 elements in sequence"},
    };
    for (const auto& c : refusals) EXPECT_EQ(item_error(w, c.text), c.error) << c.text;
  }
}

TEST(EllipseItem, Reading) {
  for (Route w : kItemRoutes) {
    EllipseItem e = item_as<EllipseItem>(w, "{type: ellipse}");
    // A single check fails if any of the five optionals is set when only the type is given.
    EXPECT_FALSE(e.id || e.visible || e.box || e.anchor || e.data);
    EXPECT_TRUE(e.style_names.empty());
    // The anchor is kept as written, whether or not an item has that id.
    EllipseItem a = item_as<EllipseItem>(
        w, "{type: ellipse, anchor: choice-b, data: {key: answer, equals: b}, styleNames: [ring], box: {w: 40}}");
    EXPECT_EQ(a.anchor, "choice-b");
    EXPECT_EQ(a.data, (MarkBinding{"answer", EqualsValue(std::string("b")), std::nullopt}));
    EXPECT_EQ(a.style_names, std::vector<std::string>{"ring"});
    // An empty string is kept as an anchor that was given, whereas null in the next check leaves
    // the anchor unset. Code that tests for an anchor has to tell the two apart.
    EXPECT_EQ(item_as<EllipseItem>(w, "{type: ellipse, anchor: ''}").anchor, "");
    EXPECT_FALSE(item_as<EllipseItem>(w, "{type: ellipse, anchor: ~, data: ~}").anchor);
    struct Refusal {
      std::string text, error;
    };
    // The field sets of the two items are separate: checked is unknown here, just as anchor is
    // unknown on a checkbox. A bare string is no shorthand for a binding, so a key alone has to be
    // written as {key: k} or [k].
    const Refusal refusals[] = {
        {"{type: ellipse, checked: true}",
         "unknown field `checked`, expected one of `id`, `visible`, `box`, `anchor`, `data`, `styleNames`, `style`"},
        {"{type: ellipse, anchor: 3}", "invalid type: integer `3`, expected a string"},
        {"{type: ellipse, data: {equals: 1}}", "missing field `key`"},
        {"{type: ellipse, data: k}", "invalid type: string \"k\", expected struct MarkBinding"},
    };
    for (const auto& c : refusals) EXPECT_EQ(item_error(w, c.text), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tavorin::core::testing
