// The Debian faces of the built-in font packs (packs/fonts, assembled by scripts/setup),
// loaded once for the text tests, and face chains made of them by face id.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "tavorin/layout/font/store.h"

namespace tavorin::layout::testing {

// Every face of the biz-ud, ipamj-mincho and noto-sans packs.
const font::FontStore& debian_store();
const font::FontFace& face(std::string_view id);
std::vector<const font::FontFace*> chain(std::initializer_list<std::string_view> ids);

}  // namespace tavorin::layout::testing
