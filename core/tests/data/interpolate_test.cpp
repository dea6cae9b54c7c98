// Placeholders in interpolated strings, and the brace texts that only look like them.
#include "tavorin/core/interpolate/segments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorin::core::interpolate {
namespace {

// The segments written back: literals as they are, keys as [key] or [key:format].
std::string shown(const std::vector<Segment>& segments) {
  std::string out;
  for (const auto& s : segments) {
    // A segment holds either a literal or a key: a null literal() means key() can be dereferenced
    // unchecked.
    if (const auto* l = s.literal()) {
      // The angle brackets show where a literal starts and ends, so two adjacent literals would
      // not pass for one.
      out += "<" + l->text + ">";
    } else {
      const auto* k = s.key();
      out += "[" + k->key + (k->format ? ":" + *k->format : "") + "]";
    }
  }
  return out;
}

// A doubled opening brace yields one "{", but "}}" stays as written, so "{{name}}" shows as
// "<{name}}>". Text that fails as a placeholder joins the surrounding literal, and a later brace
// can still open one: "{a {b}" gives the literal "{a " and the key b.
TEST(Segments, Parse) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {"Hello", "<Hello>"},
      {"Dear {customer.name},", "<Dear >[customer.name]<,>"},
      {"{amount:yen}", "[amount:yen]"},
      {"{a.b_c:D-1}", "[a.b_c:D-1]"},
      {"{.}", "[.]"},
      {"{9lives}", "[9lives]"},
      {"{x}{y}", "[x][y]"},
      {"{{name}}", "<{name}}>"},
      {"{{", "<{>"},
      {"{{{a}", "<{>[a]"},
      {"a}}b", "<a}}b>"},
      {"{}", "<{}>"},
      {"{:fmt}", "<{:fmt}>"},
      {"{key:}", "<{key:}>"},
      {"{a:b:c}", "<{a:b:c}>"},
      {"{ key }", "<{ key }>"},
      {"{a-b}", "<{a-b}>"},
      {"{a", "<{a>"},
      {"{a{b}", "<{a{b}>"},
      {"{a {b}", "<{a >[b]"},
      {"end {", "<end {>"},
      {"{名前}", "<{名前}>"},
      {"{a:名}{b}", "<{a:名}>[b]"},
      {"{a:x.y}", "<{a:x.y}>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(parse_segments(c.text)), c.expected) << c.text;
    // The key-only reading finds the same placeholders, viewing into the text.
    const auto segments = parse_segments(c.text);
    std::vector<KeyRef> keys;
    for (const auto& s : segments) {
      if (const auto* k = s.key()) {
        // These views point into strings owned by `segments`, which must therefore outlive `keys`.
        keys.push_back({k->key, k->format ? std::optional<std::string_view>(*k->format) : std::nullopt});
      }
    }
    const auto found = placeholder_keys(c.text);
    EXPECT_EQ(found, keys) << c.text;
    // Equal contents do not prove where a view points, so the bounds of each key are compared with
    // the text's own buffer.
    for (const auto& k : found) {
      EXPECT_GE(k.key.data(), c.text.data()) << c.text;
      EXPECT_LE(k.key.data() + k.key.size(), c.text.data() + c.text.size()) << c.text;
    }
  }
}

// Length counts characters, not bytes: 63 x's and 名 make 64 characters (66 bytes) and are
// reported, while one more x drops that key, yet the scan still finds the {名} after it. Repeats
// are kept in order.
TEST(Segments, SuspectKeys) {
  struct Case {
    // Owned strings, because some rows are built by concatenation and a view would dangle.
    std::string text;
    std::vector<std::string> expected;
  };
  const std::string long_inner(65, 'x');
  const Case cases[] = {
      {"{名前}", {"名前"}},
      {"{顧客_名:yen}", {"顧客_名:yen"}},
      {"{ＡＢＣ}", {"ＡＢＣ"}},
      {"{名}{名}", {"名", "名"}},
      {"{Ⅻ}{٣}", {"Ⅻ", "٣"}},
      {"{名 前}", {}},
      {"{name}", {}},
      {"{a-b}", {}},
      {"{a:}", {}},
      {"{}", {}},
      {"{{名前}}", {}},
      {"text {名前", {}},
      {"{" + std::string(63, 'x') + "名}", {std::string(63, 'x') + "名"}},
      {"{" + std::string(64, 'x') + "名} {名}", {"名"}},
      {"{" + long_inner + "}", {}},
      {"{" + long_inner, {}},
      {"{名}}{名}", {"名", "名"}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_suspect_keys(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tavorin::core::interpolate
