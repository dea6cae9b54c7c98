// Laying a pack file's YAML over a built-in pack's YAML before the pack is read.
#pragma once

#include "tavorin/core/yaml/document.h"

namespace tavorin::formatter::lang {

// Lays `overlay` over `base`: mappings merge key by key at every depth (keys compared
// as YAML values), anything else in the overlay replaces the base's value whole. False
// (and `base` unchanged) only when the two would outgrow one arena.
bool deep_merge(core::yaml::Document& base, core::yaml::Document&& overlay);

}  // namespace tavorin::formatter::lang
