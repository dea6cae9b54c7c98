// The `qr_code` item: a QR symbol of its text or bound value. An absent error-correction
// level is decided where the symbol is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

// The QR error-correction levels, from the least redundancy to the most.
enum class EcLevel : std::uint8_t { Low, Medium, Quartile, High };

struct QrCodeItem : BoxedItemCommon {
  std::optional<std::string> text;
  std::optional<Binding> data;
  Bindings bindings;
  std::optional<EcLevel> error_correction;
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model
