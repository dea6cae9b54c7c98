// Why a call did not produce its normal result. Every failure of every operation
// passes through here, so the statuses, step words, kind words and messages a host can
// see are fixed in one place.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "tavorin/capi/result.h"
#include "tavorin/expected.h"
#include "tavorin/pipeline/pipeline.h"

namespace tavorin::capi {

// Error messages are cleaned and kept to this many characters.
inline constexpr std::size_t kMessageLimit = 400;
inline constexpr std::string_view kRejectedMessage = "the engine refused this document; see the diagnostics";
inline constexpr std::string_view kPanicFallback = "a panic was caught at the library boundary";

struct NullArgument {
  std::string_view name;
};
struct InvalidUtf8 {
  std::string_view name;
};
struct TooLarge {
  std::string_view name;
  std::uint64_t length = 0;
  std::uint64_t cap = 0;
};
struct Panic {
  std::string message;
};
// The failures the document pipeline hands back are its own records.
using pipeline::HostFailure;
using pipeline::InvalidRequest;
using pipeline::RejectedDocument;
using OutOfRange = pipeline::PageOutOfRange;

template <class E>
concept Displayable = requires(const E& e) {
  { e.display() } -> std::convertible_to<std::string>;
};

class Failure {
 public:
  using Kind = std::variant<NullArgument, InvalidUtf8, InvalidRequest, TooLarge, OutOfRange, Panic, HostFailure,
                            RejectedDocument>;

  template <class K>
    requires std::constructible_from<Kind, K>
  Failure(K kind) : kind_(std::move(kind)) {}

  // A host failure whose message is the error's display text.
  template <Displayable E>
  static Failure host(std::string_view step, std::string_view kind, const E& error) {
    return HostFailure{std::string(error.display()), step, kind};
  }

  const Kind& kind() const { return kind_; }
  // 1 to 6 for the argument and fault kinds, 0 for host failures and refused documents.
  std::uint32_t status() const;
  std::string_view step_word() const;
  std::string_view kind_word() const;
  // The message before cleaning.
  std::string message() const;
  // {"kind","message","step"}, the message cleaned and kept to 400 characters.
  std::string error_json() const;
  // The record of the failed call: success 0, the error JSON, and the diagnostics JSON
  // of a refused document.
  TavorinResult into_result() &&;

 private:
  Kind kind_;
};

using Outcome = std::expected<TavorinResult, Failure>;

}  // namespace tavorin::capi
