/*
 * Defines the cairo functions the renderer uses under cairo's own names with C linkage, so code
 * that includes cairo.h calls these definitions without knowing of the late binding. One macro
 * list produces both the slot numbers and the names to look up, which keeps the two in step. A
 * forwarder passes its slot and function type to `entry`, which has `load` fill the shared table
 * if that has not been done and returns the typed pointer to call. A lock orders the loading, and
 * an atomic flag lets later calls skip the lock.
 */
#include <cairo.h>
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "tavorin/out_of_memory.h"

// The cairo functions the renderer calls, taken from libcairo when the first of them is
// called rather than when the engine is loaded: cairo brings a dozen libraries with it
// (pixman, fontconfig, the X11 client stack), which a process that renders only PDF would
// map and relocate at start for nothing. Each function below forwards to cairo's own, as
// a direct call would; the table of them is made once per process, on the first call.

namespace {

// Every function forwarded, in the order of the table.
#define TAVORIN_CAIRO_FUNCTIONS(X)       \
  X(cairo_append_path)                   \
  X(cairo_clip)                          \
  X(cairo_clip_extents)                  \
  X(cairo_close_path)                    \
  X(cairo_copy_path)                     \
  X(cairo_copy_path_flat)                \
  X(cairo_create)                        \
  X(cairo_curve_to)                      \
  X(cairo_destroy)                       \
  X(cairo_fill)                          \
  X(cairo_fill_extents)                  \
  X(cairo_fill_preserve)                 \
  X(cairo_get_dash_count)                \
  X(cairo_get_line_cap)                  \
  X(cairo_get_line_width)                \
  X(cairo_get_matrix)                    \
  X(cairo_get_miter_limit)               \
  X(cairo_get_source)                    \
  X(cairo_identity_matrix)               \
  X(cairo_image_surface_create)          \
  X(cairo_image_surface_create_for_data) \
  X(cairo_image_surface_get_data)        \
  X(cairo_image_surface_get_height)      \
  X(cairo_image_surface_get_stride)      \
  X(cairo_image_surface_get_width)       \
  X(cairo_line_to)                       \
  X(cairo_mask)                          \
  X(cairo_mask_surface)                  \
  X(cairo_matrix_init_translate)         \
  X(cairo_matrix_invert)                 \
  X(cairo_matrix_multiply)               \
  X(cairo_move_to)                       \
  X(cairo_new_path)                      \
  X(cairo_paint)                         \
  X(cairo_paint_with_alpha)              \
  X(cairo_path_destroy)                  \
  X(cairo_pattern_add_color_stop_rgba)   \
  X(cairo_pattern_create_for_surface)    \
  X(cairo_pattern_create_linear)         \
  X(cairo_pattern_create_radial)         \
  X(cairo_pattern_create_rgba)           \
  X(cairo_pattern_destroy)               \
  X(cairo_pattern_set_extend)            \
  X(cairo_pattern_set_filter)            \
  X(cairo_pattern_set_matrix)            \
  X(cairo_pop_group)                     \
  X(cairo_pop_group_to_source)           \
  X(cairo_push_group)                    \
  X(cairo_push_group_with_content)       \
  X(cairo_recording_surface_create)      \
  X(cairo_rectangle)                     \
  X(cairo_restore)                       \
  X(cairo_save)                          \
  X(cairo_scale)                         \
  X(cairo_set_dash)                      \
  X(cairo_set_fill_rule)                 \
  X(cairo_set_line_cap)                  \
  X(cairo_set_line_join)                 \
  X(cairo_set_line_width)                \
  X(cairo_set_matrix)                    \
  X(cairo_set_source)                    \
  X(cairo_set_source_rgb)                \
  X(cairo_set_source_rgba)               \
  X(cairo_set_source_surface)            \
  X(cairo_status)                        \
  X(cairo_status_to_string)              \
  X(cairo_stroke)                        \
  X(cairo_stroke_extents)                \
  X(cairo_surface_destroy)               \
  X(cairo_surface_flush)                 \
  X(cairo_surface_mark_dirty)            \
  X(cairo_surface_set_user_data)         \
  X(cairo_surface_status)                \
  X(cairo_translate)

// The slot of each function in `Table::entries`, counted from 0 in list order: k_cairo_append_path
// is 0, k_cairo_clip is 1. `kCount` follows the last one and so equals the length of the list,
// which sizes the table and bounds the lookup loop.
enum Index : std::size_t {
// The prefix keeps an enumerator from hiding the function of the same name that cairo.h declares.
#define TAVORIN_CAIRO_INDEX(name) k_##name,
  TAVORIN_CAIRO_FUNCTIONS(TAVORIN_CAIRO_INDEX)
#undef TAVORIN_CAIRO_INDEX
      kCount
};

// Every function, found in libcairo once it is mapped. Filled once, under the lock, then
// only read: `ready` is set after the last entry is written.
struct Table {
  // Held for a whole load, so threads that make their first cairo calls together map the library
  // once and the others wait for the result.
  std::mutex lock;
  // Atomic because `entry` reads it without the lock.
  std::atomic<bool> ready{false};
  // Null until loaded. A load that ends early can leave some slots filled, but `ready` is still
  // false then, so they are not used and the next attempt writes them again.
  std::array<void*, kCount> entries{};
};
// Its members have constexpr constructors, so it is initialised before any constructor of a static
// object runs, and a cairo call made from one would find it usable.
Table table;

// Maps libcairo, which then stays mapped for the process's life, and finds every function
// in it. Mapping fails where the process has no address space left for the library (or
// the library is missing, which before kept the engine itself from loading): the call
// ends as memory exhaustion, at the renderer's first cairo call, where an allocation
// could have failed alike. A later call tries again.
void load() {
  std::lock_guard<std::mutex> held(table.lock);
  // Checked again under the lock: a thread may have seen false in `entry` and then waited here
  // while another filled the table. Relaxed order is enough, as taking the mutex already makes the
  // other thread's writes visible.
  if (table.ready.load(std::memory_order_relaxed)) return;
  // RTLD_NOW resolves the library's own symbols here, so a failure shows at this call and not in
  // the middle of a drawing. RTLD_LOCAL keeps its names out of the global scope, where they would
  // meet the equal names defined below. The handle is not closed, which keeps the stored pointers
  // valid.
  void* lib = ::dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
  // The code relies on this call not returning, since the lookup below needs a real handle.
  if (lib == nullptr) tavorin::out_of_memory();
  // Made from the same list as `Index`, so the name at i belongs to slot i: kNames[1] is
  // "cairo_clip".
  constexpr const char* kNames[] = {
#define TAVORIN_CAIRO_NAME(name) #name,
      TAVORIN_CAIRO_FUNCTIONS(TAVORIN_CAIRO_NAME)
#undef TAVORIN_CAIRO_NAME
  };
  // All names are looked up at once, even if the process will call few of them, so a libcairo that
  // lacks one is found out before anything is drawn.
  for (std::size_t i = 0; i < kCount; ++i) {
    // The search goes through the library's handle and not the global scope, where the forwarder
    // of the same name could be found and would then call itself without end.
    void* f = ::dlsym(lib, kNames[i]);
    if (f == nullptr) tavorin::out_of_memory();
    table.entries[i] = f;
  }
  // The release store pairs with the acquire load in `entry`: a thread that sees true also sees
  // every slot written above.
  table.ready.store(true, std::memory_order_release);
}

// Gives slot `i` as a pointer to a function of type `Fn`. Nothing here checks that the type
// belongs to the slot; the macro below ensures it by making both from one name.
template <class Fn>
Fn* entry(Index i) {
  if (!table.ready.load(std::memory_order_acquire)) load();
  // POSIX lets the address dlsym returns as void* be converted to a function pointer.
  return reinterpret_cast<Fn*>(table.entries[i]);
}

}  // namespace

// For cairo_clip this becomes entry<decltype(::cairo_clip)>(k_cairo_clip), so the type comes from
// cairo.h and the slot from the list. A forwarder whose name is not in the list does not compile,
// for want of its enumerator.
#define TAVORIN_CAIRO(name) entry<decltype(::name)>(k_##name)

extern "C" {

// To add a function, put its name in the list and write its forwarder here with the signature
// cairo.h declares.
void cairo_append_path(cairo_t* cr, const cairo_path_t* path) { TAVORIN_CAIRO(cairo_append_path)(cr, path); }
void cairo_clip(cairo_t* cr) { TAVORIN_CAIRO(cairo_clip)(cr); }
// The extents come in user space, which is why `fill_through_coverage` sets the identity matrix
// before it asks for them in pixels.
void cairo_clip_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2) {
  TAVORIN_CAIRO(cairo_clip_extents)(cr, x1, y1, x2, y2);
}
void cairo_close_path(cairo_t* cr) { TAVORIN_CAIRO(cairo_close_path)(cr); }
// The caller owns the path and must release it with cairo_path_destroy. Failure is told by the
// path's status, which callers check before they walk its data.
cairo_path_t* cairo_copy_path(cairo_t* cr) { return TAVORIN_CAIRO(cairo_copy_path)(cr); }
cairo_path_t* cairo_copy_path_flat(cairo_t* cr) { return TAVORIN_CAIRO(cairo_copy_path_flat)(cr); }
cairo_t* cairo_create(cairo_surface_t* target) { return TAVORIN_CAIRO(cairo_create)(target); }
void cairo_curve_to(cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3) {
  TAVORIN_CAIRO(cairo_curve_to)(cr, x1, y1, x2, y2, x3, y3);
}
void cairo_destroy(cairo_t* cr) { TAVORIN_CAIRO(cairo_destroy)(cr); }
void cairo_fill(cairo_t* cr) { TAVORIN_CAIRO(cairo_fill)(cr); }
void cairo_fill_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2) {
  TAVORIN_CAIRO(cairo_fill_extents)(cr, x1, y1, x2, y2);
}
void cairo_fill_preserve(cairo_t* cr) { TAVORIN_CAIRO(cairo_fill_preserve)(cr); }
int cairo_get_dash_count(cairo_t* cr) { return TAVORIN_CAIRO(cairo_get_dash_count)(cr); }
cairo_line_cap_t cairo_get_line_cap(cairo_t* cr) { return TAVORIN_CAIRO(cairo_get_line_cap)(cr); }
double cairo_get_line_width(cairo_t* cr) { return TAVORIN_CAIRO(cairo_get_line_width)(cr); }
void cairo_get_matrix(cairo_t* cr, cairo_matrix_t* matrix) { TAVORIN_CAIRO(cairo_get_matrix)(cr, matrix); }
double cairo_get_miter_limit(cairo_t* cr) { return TAVORIN_CAIRO(cairo_get_miter_limit)(cr); }
// The pattern is borrowed from the context: `draw_image` sets its extend and filter but must not
// destroy it.
cairo_pattern_t* cairo_get_source(cairo_t* cr) { return TAVORIN_CAIRO(cairo_get_source)(cr); }
void cairo_identity_matrix(cairo_t* cr) { TAVORIN_CAIRO(cairo_identity_matrix)(cr); }
cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
  return TAVORIN_CAIRO(cairo_image_surface_create)(format, width, height);
}
// Cairo does not copy `data`, so the pixels must outlive the surface; `surface_over` ties the two
// together with user data.
cairo_surface_t* cairo_image_surface_create_for_data(unsigned char* data, cairo_format_t format, int width, int height,
                                                     int stride) {
  return TAVORIN_CAIRO(cairo_image_surface_create_for_data)(data, format, width, height, stride);
}
unsigned char* cairo_image_surface_get_data(cairo_surface_t* surface) {
  return TAVORIN_CAIRO(cairo_image_surface_get_data)(surface);
}
int cairo_image_surface_get_height(cairo_surface_t* surface) {
  return TAVORIN_CAIRO(cairo_image_surface_get_height)(surface);
}
// Rows are padded, so they must be stepped by this and not by the width: an A8 mask 5 pixels wide
// has a stride of 8.
int cairo_image_surface_get_stride(cairo_surface_t* surface) {
  return TAVORIN_CAIRO(cairo_image_surface_get_stride)(surface);
}
int cairo_image_surface_get_width(cairo_surface_t* surface) {
  return TAVORIN_CAIRO(cairo_image_surface_get_width)(surface);
}
void cairo_line_to(cairo_t* cr, double x, double y) { TAVORIN_CAIRO(cairo_line_to)(cr, x, y); }
void cairo_mask(cairo_t* cr, cairo_pattern_t* pattern) { TAVORIN_CAIRO(cairo_mask)(cr, pattern); }
void cairo_mask_surface(cairo_t* cr, cairo_surface_t* surface, double surface_x, double surface_y) {
  TAVORIN_CAIRO(cairo_mask_surface)(cr, surface, surface_x, surface_y);
}
void cairo_matrix_init_translate(cairo_matrix_t* matrix, double tx, double ty) {
  TAVORIN_CAIRO(cairo_matrix_init_translate)(matrix, tx, ty);
}
// Works in place, so `Canvas::transform` inverts a copy and keeps the product it goes on to set.
cairo_status_t cairo_matrix_invert(cairo_matrix_t* matrix) { return TAVORIN_CAIRO(cairo_matrix_invert)(matrix); }
// The result applies `a` first, then `b`. With `a` moving by 10 and `b` scaling by 2, x = 1
// becomes 11 and then 22; swapped, it would become 12.
void cairo_matrix_multiply(cairo_matrix_t* result, const cairo_matrix_t* a, const cairo_matrix_t* b) {
  TAVORIN_CAIRO(cairo_matrix_multiply)(result, a, b);
}
void cairo_move_to(cairo_t* cr, double x, double y) { TAVORIN_CAIRO(cairo_move_to)(cr, x, y); }
void cairo_new_path(cairo_t* cr) { TAVORIN_CAIRO(cairo_new_path)(cr); }
void cairo_paint(cairo_t* cr) { TAVORIN_CAIRO(cairo_paint)(cr); }
void cairo_paint_with_alpha(cairo_t* cr, double alpha) { TAVORIN_CAIRO(cairo_paint_with_alpha)(cr, alpha); }
void cairo_path_destroy(cairo_path_t* path) { TAVORIN_CAIRO(cairo_path_destroy)(path); }
void cairo_pattern_add_color_stop_rgba(cairo_pattern_t* pattern, double offset, double red, double green, double blue,
                                       double alpha) {
  TAVORIN_CAIRO(cairo_pattern_add_color_stop_rgba)(pattern, offset, red, green, blue, alpha);
}
cairo_pattern_t* cairo_pattern_create_for_surface(cairo_surface_t* surface) {
  return TAVORIN_CAIRO(cairo_pattern_create_for_surface)(surface);
}
cairo_pattern_t* cairo_pattern_create_linear(double x0, double y0, double x1, double y1) {
  return TAVORIN_CAIRO(cairo_pattern_create_linear)(x0, y0, x1, y1);
}
// The first circle is offset 0 and the second offset 1, so `fill_gradient` passes the focal circle
// first.
cairo_pattern_t* cairo_pattern_create_radial(double cx0, double cy0, double radius0, double cx1, double cy1,
                                             double radius1) {
  return TAVORIN_CAIRO(cairo_pattern_create_radial)(cx0, cy0, radius0, cx1, cy1, radius1);
}
cairo_pattern_t* cairo_pattern_create_rgba(double red, double green, double blue, double alpha) {
  return TAVORIN_CAIRO(cairo_pattern_create_rgba)(red, green, blue, alpha);
}
void cairo_pattern_destroy(cairo_pattern_t* pattern) { TAVORIN_CAIRO(cairo_pattern_destroy)(pattern); }
void cairo_pattern_set_extend(cairo_pattern_t* pattern, cairo_extend_t extend) {
  TAVORIN_CAIRO(cairo_pattern_set_extend)(pattern, extend);
}
void cairo_pattern_set_filter(cairo_pattern_t* pattern, cairo_filter_t filter) {
  TAVORIN_CAIRO(cairo_pattern_set_filter)(pattern, filter);
}
// The matrix leads from user space to pattern space, the inverse of a gradient's own: one that
// scales by 2 is set here as a scale by 0.5.
void cairo_pattern_set_matrix(cairo_pattern_t* pattern, const cairo_matrix_t* matrix) {
  TAVORIN_CAIRO(cairo_pattern_set_matrix)(pattern, matrix);
}
// The caller owns the returned pattern, unlike with the next function, where the context holds it
// until another source is set.
cairo_pattern_t* cairo_pop_group(cairo_t* cr) { return TAVORIN_CAIRO(cairo_pop_group)(cr); }
void cairo_pop_group_to_source(cairo_t* cr) { TAVORIN_CAIRO(cairo_pop_group_to_source)(cr); }
void cairo_push_group(cairo_t* cr) { TAVORIN_CAIRO(cairo_push_group)(cr); }
void cairo_push_group_with_content(cairo_t* cr, cairo_content_t content) {
  TAVORIN_CAIRO(cairo_push_group_with_content)(cr, content);
}
cairo_surface_t* cairo_recording_surface_create(cairo_content_t content, const cairo_rectangle_t* extents) {
  return TAVORIN_CAIRO(cairo_recording_surface_create)(content, extents);
}
void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height) {
  TAVORIN_CAIRO(cairo_rectangle)(cr, x, y, width, height);
}
void cairo_restore(cairo_t* cr) { TAVORIN_CAIRO(cairo_restore)(cr); }
void cairo_save(cairo_t* cr) { TAVORIN_CAIRO(cairo_save)(cr); }
void cairo_scale(cairo_t* cr, double sx, double sy) { TAVORIN_CAIRO(cairo_scale)(cr, sx, sy); }
void cairo_set_dash(cairo_t* cr, const double* dashes, int num_dashes, double offset) {
  TAVORIN_CAIRO(cairo_set_dash)(cr, dashes, num_dashes, offset);
}
void cairo_set_fill_rule(cairo_t* cr, cairo_fill_rule_t fill_rule) {
  TAVORIN_CAIRO(cairo_set_fill_rule)(cr, fill_rule);
}
void cairo_set_line_cap(cairo_t* cr, cairo_line_cap_t line_cap) { TAVORIN_CAIRO(cairo_set_line_cap)(cr, line_cap); }
void cairo_set_line_join(cairo_t* cr, cairo_line_join_t line_join) {
  TAVORIN_CAIRO(cairo_set_line_join)(cr, line_join);
}
void cairo_set_line_width(cairo_t* cr, double width) { TAVORIN_CAIRO(cairo_set_line_width)(cr, width); }
void cairo_set_matrix(cairo_t* cr, const cairo_matrix_t* matrix) { TAVORIN_CAIRO(cairo_set_matrix)(cr, matrix); }
void cairo_set_source(cairo_t* cr, cairo_pattern_t* source) { TAVORIN_CAIRO(cairo_set_source)(cr, source); }
void cairo_set_source_rgb(cairo_t* cr, double red, double green, double blue) {
  TAVORIN_CAIRO(cairo_set_source_rgb)(cr, red, green, blue);
}
void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha) {
  TAVORIN_CAIRO(cairo_set_source_rgba)(cr, red, green, blue, alpha);
}
void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
  TAVORIN_CAIRO(cairo_set_source_surface)(cr, surface, x, y);
}
// An error stays with the context and later drawing on it does nothing, so `encode` can check once
// after the whole page.
cairo_status_t cairo_status(cairo_t* cr) { return TAVORIN_CAIRO(cairo_status)(cr); }
const char* cairo_status_to_string(cairo_status_t status) { return TAVORIN_CAIRO(cairo_status_to_string)(status); }
void cairo_stroke(cairo_t* cr) { TAVORIN_CAIRO(cairo_stroke)(cr); }
void cairo_stroke_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2) {
  TAVORIN_CAIRO(cairo_stroke_extents)(cr, x1, y1, x2, y2);
}
void cairo_surface_destroy(cairo_surface_t* surface) { TAVORIN_CAIRO(cairo_surface_destroy)(surface); }
void cairo_surface_flush(cairo_surface_t* surface) { TAVORIN_CAIRO(cairo_surface_flush)(surface); }
// Needed after pixels are written directly, as cairo may otherwise go on using what it knew of the
// surface; the flush above belongs before such writes.
void cairo_surface_mark_dirty(cairo_surface_t* surface) { TAVORIN_CAIRO(cairo_surface_mark_dirty)(surface); }
// `destroy` runs when the surface is finally let go. If this call fails it is not run, so
// `surface_over` deletes the pixels itself.
cairo_status_t cairo_surface_set_user_data(cairo_surface_t* surface, const cairo_user_data_key_t* key, void* user_data,
                                           cairo_destroy_func_t destroy) {
  return TAVORIN_CAIRO(cairo_surface_set_user_data)(surface, key, user_data, destroy);
}
cairo_status_t cairo_surface_status(cairo_surface_t* surface) { return TAVORIN_CAIRO(cairo_surface_status)(surface); }
// Acts on coordinates before the matrix already set. `draw_image` translates and then scales: at x
// = 100, with 200 pixels drawn 50 wide, the right edge lies at 200 * 0.25 + 100 = 150.
void cairo_translate(cairo_t* cr, double tx, double ty) { TAVORIN_CAIRO(cairo_translate)(cr, tx, ty); }

}  // extern "C"
