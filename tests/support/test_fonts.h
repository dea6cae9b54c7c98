// The faces the renderers' tests draw with, in a font store loaded once through a font
// pack as a render loads its faces: BIZ UDPGothic ("jp", the default face) and Noto Sans
// ("latin"), in that order.
#pragma once

#include "tavorin/text/font/store.h"

namespace tavorin::testing {

inline constexpr const char* kJapaneseFontFile = "/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf";
inline constexpr const char* kLatinFontFile = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

const text::font::FontStore& test_font_store();

}  // namespace tavorin::testing
