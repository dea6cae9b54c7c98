// The process-wide cache of checked faces. A later load takes a face from it while the
// file is unchanged (same device, inode, size, modification and change times) and
// re-reads and re-checks the file otherwise.
#pragma once

namespace tavorin::text::font {

// Forgets every cached face, so that the next load reads and checks its files again.
// For tests and benchmarks; stores already loaded keep their faces.
void clear_face_cache();

}  // namespace tavorin::text::font
