/*
 * Turns a failure into what a host can see: a status number, the kind, step and message texts, and
 * the record that carries them. Each mapping visits the same variant, and into_result gathers the
 * texts through error_json. The status is not stored in the record, so the dispatcher reads it
 * separately before it consumes the failure.
 */
#include "tavorin/capi/failure.h"

#include "tavorin.h"
#include "tavorin/capi/overload.h"
#include "tavorin/diagnostics/echo.h"
#include "tavorin/diagnostics/json.h"

namespace tavorin::capi {
namespace {

std::string quoted(std::string_view name) {
  std::string q = "`";
  q += name;
  q += '`';
  return q;
}

}  // namespace

// There is no catch-all here, so a new alternative in `Kind` does not compile until it is given a
// status.
std::uint32_t Failure::status() const {
  return std::visit(Overload{
                        [](const NullArgument&) { return TAVORIN_NULL_ARGUMENT; },
                        [](const InvalidUtf8&) { return TAVORIN_INVALID_UTF8; },
                        [](const InvalidRequest&) { return TAVORIN_INVALID_REQUEST; },
                        [](const TooLarge&) { return TAVORIN_TOO_LARGE; },
                        [](const OutOfRange&) { return TAVORIN_OUT_OF_RANGE; },
                        [](const Panic&) { return TAVORIN_PANIC; },
                        // The operation ran to its end; the result's success flag says how.
                        [](const HostFailure&) { return TAVORIN_OK; },
                        [](const RejectedDocument&) { return TAVORIN_OK; },
                    },
                    kind_);
}

// The generic lambda is chosen only where no exact one matches, so null, UTF-8, size and
// page-range failures read "call". A new alternative would get that word too, without a compile
// error.
std::string_view Failure::step_word() const {
  return std::visit(Overload{
                        [](const InvalidRequest&) { return std::string_view("request"); },
                        [](const Panic&) { return std::string_view("panic"); },
                        [](const HostFailure& h) { return h.step; },
                        [](const RejectedDocument& r) { return r.step; },
                        [](const auto&) { return std::string_view("call"); },
                    },
                    kind_);
}

// A host failure brings its own kind word as a view, so the text behind it must outlive the
// failure. A refused document brings its own step, but its kind is fixed.
std::string_view Failure::kind_word() const {
  return std::visit(Overload{
                        [](const NullArgument&) { return std::string_view("null_argument"); },
                        [](const InvalidUtf8&) { return std::string_view("invalid_utf8"); },
                        [](const InvalidRequest&) { return std::string_view("invalid_request"); },
                        [](const TooLarge&) { return std::string_view("too_large"); },
                        [](const OutOfRange&) { return std::string_view("out_of_range"); },
                        [](const Panic&) { return std::string_view("panic"); },
                        [](const HostFailure& h) { return h.kind; },
                        [](const RejectedDocument&) { return std::string_view("document"); },
                    },
                    kind_);
}

std::string Failure::message() const {
  return std::visit(Overload{
                        [](const NullArgument& n) { return quoted(n.name) + " must not be null"; },
                        [](const InvalidUtf8& n) { return quoted(n.name) + " is not valid UTF-8"; },
                        [](const InvalidRequest& r) { return r.message; },
                        [](const TooLarge& t) {
                          // A 12-byte `key` against a cap of 10 would read "`key` is 12 bytes,
                          // over the 10-byte cap".
                          return quoted(t.name) + " is " + std::to_string(t.length) + " bytes, over the " +
                                 std::to_string(t.cap) + "-byte cap";
                        },
                        [](const OutOfRange& o) {
                          return "page index " + std::to_string(o.index) + " is past the last page of " +
                                 std::to_string(o.count);
                        },
                        [](const Panic& p) { return p.message; },
                        [](const HostFailure& h) { return h.message; },
                        [](const RejectedDocument&) { return std::string(kRejectedMessage); },
                    },
                    kind_);
}

std::string Failure::error_json() const {
  json::Object o;
  o.emplace("kind", std::string(kind_word()));
  // Cleaning comes before the JSON is written, so the limit counts characters of the message and
  // not the escapes the writer adds.
  o.emplace("message", diagnostics::sanitize(message(), kMessageLimit));
  o.emplace("step", std::string(step_word()));
  return json::write(o);
}

// The PDF, pages and operation JSON stay empty in a failed record.
TavorinResult Failure::into_result() && {
  TavorinResult r;
  r.error_json = error_json();
  r.success = 0;
  // Other kinds give a null pointer here and leave the diagnostics empty. Moving the text out is
  // allowed because the method runs only on an expiring failure.
  if (auto* rejected = std::get_if<RejectedDocument>(&kind_)) r.diagnostics_json = std::move(rejected->diagnostics_json);
  return r;
}

}  // namespace tavorin::capi
