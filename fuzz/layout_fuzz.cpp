// Fuzzes a whole document through the C interface, as a host's render and preview run
// it: the template's parse and validation, the locale pack, the bundled font packs,
// layout, and then the PDF and the first page's preview at a small scale.
//
// The input is a template, optionally followed by a line "@@@@" and the params (JSON
// or YAML), and another such line and the definitions; without params the document
// gets "{}". An input whose first line is "#ja" (a YAML comment) is laid out with the
// ja-JP locale pack, any other with en-US.
//
// No input may crash, hang, exhaust memory or leave a result unfreed; every call must
// return a result that is a success or carries its error, with a status that fits the
// request we build (well formed, small): 0, 2 for text that is not UTF-8, or 5 for the
// preview of a document without pages.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tavorin.h"

namespace {

constexpr std::string_view kSeparator = "\n@@@@\n";
constexpr std::string_view kJapanese = "#ja\n";

// The bytes as a JSON string body; anything below 0x20 as \u00XX.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string_view take_part(std::string_view& rest) {
  const auto at = rest.find(kSeparator);
  std::string_view part = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + kSeparator.size());
  return part;
}

std::string_view field(const TavorinResult* result,
                       std::uint32_t (*accessor)(const TavorinResult*, const std::uint8_t**, std::uint64_t*)) {
  const std::uint8_t* data = nullptr;
  std::uint64_t len = 0;
  if (accessor(result, &data, &len) != TAVORIN_OK) std::abort();
  return len == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), len);
}

// Runs one operation; answers whether layout got through (the result is a success, or it
// failed in a stage after layout).
bool run(std::uint32_t (*operation)(const std::uint8_t*, std::uint64_t, TavorinResult**),
         const std::string& request) {
  TavorinResult* result = nullptr;
  const std::uint32_t status =
      operation(reinterpret_cast<const std::uint8_t*>(request.data()), request.size(), &result);
  if (result == nullptr) std::abort();
  std::uint32_t success = 0;
  if (tavorin_result_success(result, &success) != TAVORIN_OK) std::abort();
  bool laid_out = false;
  if (status == TAVORIN_OK && success == 1) {
    laid_out = true;
    std::uint64_t pages = 0;
    if (tavorin_result_page_count(result, &pages) != TAVORIN_OK) std::abort();
  } else if (status == TAVORIN_OK || status == TAVORIN_INVALID_UTF8 || status == TAVORIN_OUT_OF_RANGE) {
    // Out of range: a preview of page 0 of a document without pages.
    const std::string_view error = field(result, tavorin_result_error_json);
    if (error.empty()) std::abort();
    laid_out = error.find(R"("kind":"pdf")") != std::string_view::npos;
  } else {
    std::abort();  // the request is well formed and small: no other status is a right answer
  }
  tavorin_result_free(result);
  return laid_out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const bool japanese = rest.starts_with(kJapanese);
  const std::string_view template_text = take_part(rest);
  const bool has_params = !rest.empty();
  const std::string_view params = take_part(rest);
  const bool has_definitions = !rest.empty();
  const std::string_view definitions = rest;

  std::string request = R"({"template":)";
  append_json_string(request, template_text);
  request += R"(,"params":)";
  append_json_string(request, has_params ? params : std::string_view("{}"));
  if (has_definitions) {
    request += R"(,"definitions":)";
    append_json_string(request, definitions);
  }
  request += japanese ? R"(,"lang":"ja-JP")" : R"(,"lang":"en-US")";
  request += R"(,"fontDirs":[")" TAVORIN_FUZZ_FONT_DIR R"("])";

  // Render first; the preview lays the document out again, so it runs only when layout
  // got through, and then for page 0 at a quarter of a pixel per point.
  if (run(tavorin_render, request + "}")) run(tavorin_preview, request + R"(,"scale":0.25,"pageIndex":0})");
  return 0;
}
