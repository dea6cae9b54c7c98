// Visibility conditions: the predicate, where a key is looked up, blanks and collapses.
#include <gtest/gtest.h>

#include "engine/visibility.h"
#include "support.h"

namespace tavorin::layout::testing {
namespace {

using engine::visibility::eval_predicate;
using engine::visibility::Presence;
using engine::visibility::Visibility;

// Calls `eval_predicate` directly, with no layout around it, so a failure here points at the
// comparison itself rather than at key lookup or at how an item is blanked.
TEST(Visibility, Predicate) {
  struct Case {
    // Empty means no value at all, which differs from the JSON text `null`: without an operand the
    // first gives Absent, the second NotBoolean.
    std::string value;   // JSON, empty for no value
    std::string equals;  // JSON, empty for none
    Presence want;
  };
  // Rows with no operand treat the value as a flag, so 1, null and "yes" are NotBoolean rather
  // than truthy or falsy. With an operand, an array is compared element by element: ["b", "a"]
  // against "a" is Present through its second element. [1, 2] against "a" is TypeMismatch since
  // neither element is a string, while [null, "b"] is merely Absent because one element could be
  // compared.
  const std::vector<Case> cases = {
      {"", "", Presence::Absent},
      {"", "\"a\"", Presence::Absent},
      {"true", "", Presence::Present},
      {"false", "", Presence::Absent},
      {"\"yes\"", "", Presence::NotBoolean},
      {"1", "", Presence::NotBoolean},
      {"null", "", Presence::NotBoolean},
      {"\"a\"", "\"a\"", Presence::Present},
      {"\"b\"", "\"a\"", Presence::Absent},
      {"3", "\"a\"", Presence::TypeMismatch},
      {"true", "true", Presence::Present},
      {"false", "true", Presence::Absent},
      {"1", "1", Presence::Present},
      {"1.0", "1", Presence::Absent},  // an integer never equals a float
      {"null", "\"a\"", Presence::TypeMismatch},
      {"{\"a\": 1}", "1", Presence::TypeMismatch},
      {"[]", "\"a\"", Presence::Absent},
      {"[\"b\", \"a\"]", "\"a\"", Presence::Present},
      {"[\"b\", \"c\"]", "\"a\"", Presence::Absent},
      {"[1, 2]", "\"a\"", Presence::TypeMismatch},
      {"[null, \"b\"]", "\"a\"", Presence::Absent},
  };
  for (const auto& c : cases) {
    const json::Value v = c.value.empty() ? json::Value{} : params(c.value);
    const json::Value e = c.equals.empty() ? json::Value{} : params(c.equals);
    // An empty column becomes a null pointer, not a pointer to a default `json::Value`; that is
    // how the predicate is told a value or an operand is missing. `v` and `e` are locals, so the
    // pointers hold for this call.
    EXPECT_EQ(eval_predicate(c.value.empty() ? nullptr : &v, c.equals.empty() ? nullptr : &e), c.want)
        << c.value << " / " << c.equals;
  }
}

// One rect under a condition, then a plain rect that shows where the flow went on.
std::string conditioned(std::string_view cond) {
  // The first rect is 40 high, so the second starts at y 40 when the first keeps its room and at y
  // 0 when it gives it up.
  return flow_page(200, 300,
                   "[{type: rect, box: {w: 50, h: 40}, style: {backgroundColor: '#000000'}, visible: " +
                       std::string(cond) + "}, {type: rect, box: {w: 50, h: 10}}]");
}

TEST(Visibility, ShownBlankOrCollapsed) {
  struct Case {
    std::string cond;
    std::string params;
    Visibility want;
    // Expected diagnostics in order, each a code joined to its item's path by "@"; empty demands
    // that none is reported.
    std::vector<std::string> diags;
  };
  const std::string at = "@sections.body.items[0]";
  // A missing key and a null value both leave the item blank, but only the null is diagnosed.
  // Likewise 1.0 against 1 is a quiet non-match, while 2 against the string x is reported as a
  // type mismatch.
  const std::vector<Case> cases = {
      {"{key: show}", R"({"show": true})", Visibility::Visible, {}},
      {"{key: show}", R"({"show": false})", Visibility::Blank, {}},
      {"{key: show, collapse: true}", R"({"show": false})", Visibility::Collapsed, {}},
      {"{key: show}", R"({})", Visibility::Blank, {}},
      {"{key: show}", R"({"show": "yes"})", Visibility::Blank, {"visible_value_not_bool" + at}},
      {"{key: show}", R"({"show": null})", Visibility::Blank, {"visible_value_not_bool" + at}},
      {"{key: a.b, equals: x}", R"({"a": {"b": "x"}})", Visibility::Visible, {}},
      {"{key: a.b, equals: x}", R"({"a": {"b": "y"}})", Visibility::Blank, {}},
      {"{key: a.b, equals: x}", R"({"a": {"b": 2}})", Visibility::Blank, {"visible_type_mismatch" + at}},
      {"{key: tags, equals: x}", R"({"tags": ["w", "x"]})", Visibility::Visible, {}},
      {"{key: tags, equals: x}", R"({"tags": [1, 2]})", Visibility::Blank, {"visible_type_mismatch" + at}},
      {"{key: n, equals: 1}", R"({"n": 1.0})", Visibility::Blank, {}},
      {"{key: n, equals: 1}", R"({"n": 1})", Visibility::Visible, {}},
      {"{key: n, equals: -1}", R"({"n": -1})", Visibility::Visible, {}},
      {"{key: n, equals: 0.5}", R"({"n": 0.5})", Visibility::Visible, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cond + " " + c.params);
    const LayoutResult r = lay(conditioned(c.cond), params(c.params));
    EXPECT_EQ(codes(r.diagnostics), c.diags);
    const auto& boxes = r.boxes.pages.at(0);
    const auto& page = r.document.pages.at(0);
    switch (c.want) {
      case Visibility::Visible:
        // ASSERT rather than EXPECT, because the lines below index `boxes` and must not run on a
        // shorter list.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_FALSE(boxes[0].blank);
        EXPECT_EQ(page.items.size(), 1u);
        EXPECT_EQ(boxes[1].outer.y, 40);
        break;
      case Visibility::Blank:
        // A blank item keeps its box and its 40 of height but adds nothing to the page's drawn
        // items.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_TRUE(boxes[0].blank);
        EXPECT_EQ(page.items.size(), 0u);
        EXPECT_EQ(boxes[1].outer.y, 40);
        break;
      case Visibility::Collapsed:
        // The one box left is the second rect, moved up to the top.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].outer.y, 0);
        break;
    }
  }
  // The table compares codes only; this checks the wording, which names the key.
  const LayoutResult r = lay(conditioned("{key: show}"), params(R"({"show": 3})"));
  EXPECT_EQ(r.diagnostics.items().at(0).message, "`show` is not a boolean; item not shown");
}

TEST(Visibility, EveryConditionOfAListIsReportedBeforeItsItems) {
  // The first rect lacks a height and the second has a non-boolean condition. The fault of
  // items[1] is expected ahead of that of items[0], so conditions are evaluated for the whole list
  // before any item is laid out.
  const LayoutResult r = lay(flow_page(200, 300,
                                       "[{type: rect, box: {w: 50}}, {type: rect, box: {w: 50, h: 5}, visible: "
                                       "{key: v}}]"),
                             params(R"({"v": 1})"));
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"visible_value_not_bool@sections.body.items[1]",
                                                            "rect_missing_size@sections.body.items[0]"}));
}

TEST(Visibility, AHiddenPageBreakNeverBreaks) {
  // No params are given, so the key `no` is absent and the break is hidden. The next box starts at
  // y 5, right below the first rect, on the same page.
  const LayoutResult r = lay(flow_page(200, 300,
                                       "[{type: rect, box: {w: 50, h: 5}}, {type: page_break, visible: {key: no}},"
                                       " {type: rect, box: {w: 50, h: 5}}]"));
  EXPECT_EQ(r.document.pages.size(), 1u);
  EXPECT_EQ(r.boxes.pages[0][1].outer.y, 5);
}

TEST(Visibility, AnElementScopeLooksOnlyInTheElement) {
  Harness h(conditioned("{key: flag}"), params(R"({"flag": true, "doc": true})"));
  auto& ctx = h.ctx();
  EXPECT_EQ(ctx.eval_presence("flag", nullptr, false), Presence::Present);
  // The root holds `flag` as true and the element holds it as false, so each result below shows
  // which of the two was read. The scope is kept in a named variable so that it outlives the
  // lookups that depend on it.
  const auto within =
      ctx.with_scope(engine::Scope{"rows", "rows", std::make_shared<const json::Value>(params(R"({"flag": false})")), 0});
  EXPECT_EQ(ctx.eval_presence("flag", nullptr, false), Presence::Absent);
  // The last argument, when true, makes the lookup read the root even though a scope is in force.
  EXPECT_EQ(ctx.eval_presence("flag", nullptr, true), Presence::Present);
  EXPECT_EQ(ctx.eval_presence("doc", nullptr, false), Presence::Absent);  // not searched in the root
  // The item's own condition carries no such override, so it reads the element's false and blanks
  // the item.
  EXPECT_EQ(ctx.visibility_at(h.item(0), 0), Visibility::Blank);
  EXPECT_TRUE(ctx.diags.empty());
  EXPECT_TRUE(ctx.path().empty());
}

}  // namespace
}  // namespace tavorin::layout::testing
