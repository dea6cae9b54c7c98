// What the text tests share: the Debian faces of the built-in font packs (packs/fonts,
// assembled by scripts/setup), loaded once, face chains made of them by face id, and
// UTF-8 from code points, lengths as text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/text/font/store.h"

namespace tavorin::text::testing {

// Every face of the biz-ud, ipamj-mincho and noto-sans packs.
const font::FontStore& debian_store();
const font::FontFace& face(std::string_view id);
std::vector<const font::FontFace*> chain(std::initializer_list<std::string_view> ids);

std::string utf8(std::u32string_view text);
// A length as the tests write it: up to six decimals, no trailing zeros ("10", "-5", "16.000977").
std::string number(double v);

}  // namespace tavorin::text::testing
