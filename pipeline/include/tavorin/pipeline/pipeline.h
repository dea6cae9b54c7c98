// The document pipeline: render, preview and validate, from a read request to their
// products or to the reason they stopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/pipeline/request.h"

namespace tavorin::pipeline {

// The step words of the document operations.
inline constexpr std::string_view kStepRender = "render";
inline constexpr std::string_view kStepPreview = "preview";
inline constexpr std::string_view kStepValidate = "validate";

// Kind words of the stages that cannot go on.
inline constexpr std::string_view kKindParse = "parse";
inline constexpr std::string_view kKindLocalePack = "locale_pack";
inline constexpr std::string_view kKindFontPack = "font_pack";
inline constexpr std::string_view kKindFont = "font";
inline constexpr std::string_view kKindPdf = "pdf";
inline constexpr std::string_view kKindRaster = "raster";

inline constexpr std::string_view kParamsRequired = "`params` is required to lay out";

// Why a document operation stopped.
struct InvalidRequest {
  std::string message;
};
struct HostFailure {
  std::string message;
  std::string_view step;
  std::string_view kind;
};
struct RejectedDocument {
  std::string diagnostics_json;
  std::string_view step;
};
struct PageOutOfRange {
  std::uint64_t index = 0;
  std::uint64_t count = 0;
};
using StageFailure = std::variant<InvalidRequest, HostFailure, RejectedDocument, PageOutOfRange>;

struct Rendered {
  std::vector<std::uint8_t> pdf;
  std::uint64_t page_count = 0;
  std::string diagnostics_json;
};
struct Previewed {
  std::vector<std::vector<std::uint8_t>> pages;
  std::string diagnostics_json;
};
struct Validated {
  std::string diagnostics_json;
  // An error among the diagnostics: the document is refused.
  bool refused = false;
};

std::expected<Rendered, StageFailure> render(const Request& request);
std::expected<Previewed, StageFailure> preview(const Request& request);
Validated validate(const Request& request);

}  // namespace tavorin::pipeline
