// Reads the request document of render, preview and validate: a JSON object with the
// request's keys, or a JSON array of their values in declaration order.
#pragma once

#include <string>
#include <string_view>

#include "tavorin/expected.h"
#include "tavorin/pipeline/request.h"

namespace tavorin::capi {

// The request, or the message of an invalid request: the JSON reader's message with
// its line and column, or the message of a list cap or of the `scale` range.
std::expected<pipeline::Request, std::string> read_request(std::string_view text);

}  // namespace tavorin::capi
