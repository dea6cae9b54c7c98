/*
 * Reads a flex basis, which is either a numeric zero or the text `content`. All three numeric
 * kinds pass through one lambda, so they share one test and one message. The template body lives
 * here, so the instantiations at the end provide it for the three input types.
 */
#include "tavorin/core/geometry/flex.h"

#include <fmt/format.h>

#include "tavorin/core/geometry/length.h"

namespace tavorin::core::parse {

using geometry::FlexBasis;

template <class In>
Result<FlexBasis> Reader<FlexBasis>::read(const In& in) {
  auto number = [&](double v) -> Result<FlexBasis> {
    // Negative zero compares equal and is accepted; NaN does not and is refused.
    if (v == 0) return FlexBasis::Zero;
    return std::unexpected(in.fail(fmt::format(
        "invalid `flexBasis` {}: expected `content` or 0 (use `w` for a fixed width)", msg::number_text(v))));
  };
  switch (in.kind()) {
    case Kind::UInt: return number(static_cast<double>(in.uint()));
    case Kind::Int: return number(static_cast<double>(in.sint()));
    case Kind::Float: return number(in.real());
    case Kind::Str: {
      // Trimming comes first and the comparison is case-sensitive: ` content ` is accepted,
      // `Content` is refused.
      std::string_view t = geometry::trim_white_space(in.text());
      if (t == "content") return FlexBasis::Content;
      return std::unexpected(
          in.fail(fmt::format("invalid `flexBasis` `{}`: expected `content` or 0", geometry::echo32(t))));
    }
    default: return std::unexpected(in.fail(msg::untagged("BasisRepr")));
  }
}

template Result<FlexBasis> Reader<FlexBasis>::read<StreamIn>(const StreamIn&);
template Result<FlexBasis> Reader<FlexBasis>::read<BufferedIn>(const BufferedIn&);
template Result<FlexBasis> Reader<FlexBasis>::read<TreeIn>(const TreeIn&);

}  // namespace tavorin::core::parse
