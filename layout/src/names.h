// The components below the engine by the short names its code reads them by.
#pragma once

namespace tavorin::text::font {}
namespace tavorin::text::wrap {}
namespace tavorin::document::tree {}
namespace tavorin::document::boxes {}

namespace tavorin::layout {

namespace font = text::font;
namespace wrap = text::wrap;
namespace tree = document::tree;
namespace boxes = document::boxes;

}  // namespace tavorin::layout
