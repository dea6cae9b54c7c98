/*
 * Runs the engine-info, render, preview and validate operations and moves the pipeline's output
 * into a result record. Render and preview hand a stage failure back as an error, for the
 * dispatcher to turn into a record and a status.
 */
#include "ops.h"
#include "tavorin/capi/engine_info.h"
#include "tavorin/capi/overload.h"
#include "tavorin/pipeline/pipeline.h"

namespace tavorin::capi::ops {
namespace {

// Each stage failure kind must also be an alternative of `Failure::Kind`, or this does not
// compile.
Failure from_stage(pipeline::StageFailure f) {
  return std::visit([](auto& kind) { return Failure(std::move(kind)); }, f);
}

}  // namespace

// Three pages give {"pageCount":3}.
std::string render_json(std::uint64_t page_count) {
  json::Object o;
  o.emplace("pageCount", page_count);
  return json::write(o);
}

Outcome engine_info() {
  TavorinResult r;
  r.json = json::write(EngineInfo{}.to_json());
  r.success = 1;
  return r;
}

Outcome render(const pipeline::Request& request) {
  auto rendered = pipeline::render(request);
  if (!rendered) return std::unexpected(from_stage(std::move(rendered).error()));
  TavorinResult r;
  r.pdf = std::move(rendered->pdf);
  r.json = render_json(rendered->page_count);
  r.diagnostics_json = std::move(rendered->diagnostics_json);
  r.success = 1;
  return r;
}

Outcome preview(const pipeline::Request& request) {
  auto previewed = pipeline::preview(request);
  if (!previewed) return std::unexpected(from_stage(std::move(previewed).error()));
  TavorinResult r;
  r.pages = std::move(previewed->pages);
  r.diagnostics_json = std::move(previewed->diagnostics_json);
  r.success = 1;
  return r;
}

Outcome validate(const pipeline::Request& request) {
  auto validated = pipeline::validate(request);
  // Returned as a value, so the dispatcher keeps status TAVORIN_OK while the record has success 0.
  if (validated.refused) {
    // A refused document is this operation's normal answer: a result, not a failure.
    return Failure(RejectedDocument{std::move(validated.diagnostics_json), pipeline::kStepValidate})
        .into_result();
  }
  TavorinResult r;
  r.diagnostics_json = std::move(validated.diagnostics_json);
  r.success = 1;
  return r;
}

}  // namespace tavorin::capi::ops
