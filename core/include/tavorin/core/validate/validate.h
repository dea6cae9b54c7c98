// The validation pass: every check of a parsed template against the optional
// definitions and params, before anything is laid out.
#pragma once

#include "tavorin/core/definitions/definitions.h"
#include "tavorin/core/model/template.h"
#include "tavorin/diagnostics/diagnostic.h"
#include "tavorin/diagnostics/json.h"

namespace tavorin::core::validate {

// Runs every check in its fixed order and returns the findings without duplicates (the
// first of each code, path and message stays). Never fails. Without definitions the
// catalog tests are skipped, without params the params tests.
diagnostics::Diagnostics validate(const definitions::Definitions* definitions, const model::Template& tpl,
                                  const json::Value* params);

}  // namespace tavorin::core::validate
