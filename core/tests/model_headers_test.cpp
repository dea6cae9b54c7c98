// Layout and the renderers include the model headers without the reading toolkit or
// the YAML recorder. Were any of these headers to pull either in, the names declared
// below would clash with theirs and this file would not compile.
#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/edges.h"
#include "tavorin/core/geometry/flex.h"
#include "tavorin/core/geometry/grid.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/geometry/page.h"
#include "tavorin/core/geometry/page_margin.h"
#include "tavorin/core/geometry/point_spec.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/body.h"
#include "tavorin/core/model/defaults.h"
#include "tavorin/core/model/document_meta.h"
#include "tavorin/core/model/item.h"
#include "tavorin/core/model/marks.h"
#include "tavorin/core/model/ruby.h"
#include "tavorin/core/model/spans.h"
#include "tavorin/core/model/template.h"
#include "tavorin/core/style/border.h"
#include "tavorin/core/style/decoration.h"
#include "tavorin/core/style/enums.h"
#include "tavorin/core/style/shapes.h"
#include "tavorin/core/style/style.h"
#include "tavorin/core/style/writing.h"

namespace tavorin::core {
namespace parse {
[[maybe_unused]] constexpr int Cursor = 0;
[[maybe_unused]] constexpr int Reader = 0;
[[maybe_unused]] constexpr int Record = 0;
[[maybe_unused]] constexpr int Keywords = 0;
}  // namespace parse
namespace yaml {
[[maybe_unused]] constexpr int Document = 0;
}  // namespace yaml
}  // namespace tavorin::core
