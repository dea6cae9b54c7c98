/*
 * Reads a point as either absolute coordinates or an anchor on an item. The fields are read first
 * as one record, then their combination decides the form or the error.
 */
#include "tavorin/core/geometry/point_spec.h"

namespace tavorin::core::parse {

using geometry::PointFields;
using geometry::PointSpec;

template <class In>
Result<PointSpec> Reader<PointSpec>::read(const In& in) {
  auto fields = read_record<PointFields>(in);
  if (!fields) return std::unexpected(std::move(fields.error()));
  PointFields& f = *fields;
  bool anchor = f.item || f.edge || f.offset;
  auto refuse = [&](std::string message) { return std::unexpected(in.fail(std::move(message))); };
  // Mixed forms are refused first, so the branches below deal with one form at a time.
  if ((f.x || f.y) && anchor) return refuse(std::string(geometry::msg::kEndpointBoth));
  if (f.y) {
    if (!f.x) return refuse(msg::missing_field("x"));
    return PointSpec{PointSpec::Absolute{*f.x, *f.y}};
  }
  if (f.x) return refuse(msg::missing_field("y"));
  if (f.item) return PointSpec{PointSpec::Anchored{std::move(*f.item), f.edge, f.offset}};
  // An edge or offset alone has nothing to attach to, so the missing item is reported.
  if (f.edge || f.offset) return refuse(msg::missing_field("item"));
  return refuse(std::string(geometry::msg::kEndpointNeither));
}

template Result<PointSpec> Reader<PointSpec>::read<StreamIn>(const StreamIn&);
template Result<PointSpec> Reader<PointSpec>::read<BufferedIn>(const BufferedIn&);
template Result<PointSpec> Reader<PointSpec>::read<TreeIn>(const TreeIn&);

}  // namespace tavorin::core::parse
