// Style and geometry values whose own records are read elsewhere, kept as buffered
// content until then. Each alias stands for one real type and is declared with that
// type's optional/default rule, so only the alias changes when the real reader lands;
// nothing here looks inside a pending value.
#pragma once

#include "tavorin/core/parse/content.h"

namespace tavorin::core::parse {

using PendingStyle = Content;
using PendingPageSpec = Content;
using PendingBoxSpec = Content;
using PendingLength = Content;
using PendingOptBox = Content;
using PendingLineStyle = Content;
using PendingPointSpec = Content;
using PendingWritingMode = Content;

}  // namespace tavorin::core::parse
