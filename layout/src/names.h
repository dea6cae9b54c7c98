// The components below the engine by the short names its code reads them by.
#pragma once

namespace tavorin::text::font {}
namespace tavorin::text::wrap {}

namespace tavorin::layout {

namespace font = text::font;
namespace wrap = text::wrap;

}  // namespace tavorin::layout
