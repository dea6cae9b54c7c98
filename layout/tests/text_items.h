// What the tests of laid-out text items share: YAML text quoting, the blocks of a page
// and their lines written compactly, and the codes of the diagnostics.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support.h"

namespace tavorin::layout::testing {

// YAML double-quoted text.
std::string yaml_text(std::string_view text);

// The first text block on a page, inside a clip group too.
const tree::TextBlock* first_block(const std::vector<tree::LayoutItem>& items);
// The first text block of a page of the result; a failure when there is none.
const tree::TextBlock& main_of(const LayoutResult& r, std::size_t page = 0);

// The lines joined by "|"; "^" after a line whose last mark hangs, "~" after one whose
// last closing mark was trimmed so that it fits.
std::string lines_of(const tree::TextBlock& b);

std::vector<std::string> code_names(const diagnostics::Diagnostics& d);

}  // namespace tavorin::layout::testing
