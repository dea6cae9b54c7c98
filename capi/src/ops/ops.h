// The operations the dispatcher runs once every argument has passed its checks.
#pragma once

#include <cstdint>
#include <string>

#include "tavorin/capi/failure.h"
#include "tavorin/pipeline/request.h"

namespace tavorin::capi::ops {

Outcome engine_info();
Outcome render(const pipeline::Request& request);
Outcome preview(const pipeline::Request& request);
Outcome validate(const pipeline::Request& request);

// Render's operation JSON: {"pageCount":n}, n written as an integer.
std::string render_json(std::uint64_t page_count);

}  // namespace tavorin::capi::ops
