/*
 * Turns lengths into points for both axes through one shared switch on the length's kind. The
 * horizontal and vertical resolvers differ only in the percentage basis they hand to it, and each
 * converted value then passes one range check that reports to the caller's diagnostics. Edges go
 * side by side through the horizontal resolver.
 */
#include "tavorin/box_math/basis.h"

#include <cmath>

namespace tavorin::box_math {

using core::geometry::LengthKind;
using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;

namespace {

// NaN is dropped without a diagnostic and must be tested first, because it would pass the
// comparison below. Infinity is reported as out of range; exactly 1,000,000 is kept.
std::optional<double> checked(double pt, Diagnostics& diags) {
  if (std::isnan(pt)) return std::nullopt;
  if (std::fabs(pt) > kMaxLength) {
    diags.push(Diagnostic::make(DiagnosticCode::LengthOutOfRange).arg("value", pt).arg("max", kMaxLength));
    return std::nullopt;
  }
  return pt;
}

std::optional<double> resolve(const Length& l, const Basis& region, std::optional<double> percent_of,
                              Diagnostics& diags) {
  switch (l.kind) {
    case LengthKind::Pt:
    case LengthKind::Physical: return checked(*l.points(), diags);
    case LengthKind::Percent:
      if (!percent_of) {
        diags.push(Diagnostic::make(DiagnosticCode::PercentOfAuto));
        return std::nullopt;
      }
      return checked(l.value / 100 * *percent_of, diags);
    case LengthKind::Em: return checked(l.value * region.em, diags);
    case LengthKind::Rem: return checked(l.value * region.rem, diags);
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> resolve_x(const Length& length, const Basis& region, Diagnostics& diags) {
  // A basis is supplied in every case, so horizontal percentages cannot report `percent_of_auto`.
  return resolve(length, region, region.percent_width_basis.value_or(region.width), diags);
}

std::optional<double> resolve_y(const Length& length, const Basis& region, Diagnostics& diags) {
  return resolve(length, region, region.definite_height, diags);
}

Edges resolve_edges(const EdgeSpec* spec, const Basis& region, Diagnostics& diags) {
  Edges out{};
  if (!spec) return out;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& side = spec->sides[i];
    if (!side || side->is_auto) continue;
    out[i] = resolve_x(side->length, region, diags).value_or(0);
  }
  return out;
}

}  // namespace tavorin::box_math
