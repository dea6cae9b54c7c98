// The dispatcher between the exported functions and the operations: it tests the
// handle address, checks every raw argument, runs the operation under the fault guard
// and turns every outcome into a result record with a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tavorin.h"
#include "tavorin/capi/engine_stack.h"
#include "tavorin/capi/failure.h"
#include "tavorin/diagnostics/echo.h"

namespace tavorin::capi {

// A caller's buffer, read only during the call.
struct Buffer {
  const std::uint8_t* data = nullptr;
  std::uint64_t len = 0;
};

enum class DocumentOp { Render, Preview, Validate };

struct EngineInfoWork {};
struct RequestWork {
  Buffer request;
  DocumentOp op = DocumentOp::Validate;
};
struct SignWork {
  Buffer pdf, key, certificate, passphrase;
};
struct SignPrepareWork {
  Buffer pdf, certificate, algorithm;
};
struct SignCompleteWork {
  Buffer pdf, certificate, algorithm, signature;
};
struct VerifyWork {
  Buffer pdf, anchors;
};
using Work = std::variant<EngineInfoWork, RequestWork, SignWork, SignPrepareWork, SignCompleteWork, VerifyWork>;

// The argument checks, in parameter order, then the operation.
Outcome run(const Work& work);

// Runs `work`; a fault that escapes it becomes a panic failure, and nothing the work
// had built survives. This is the one place faults are caught. Only the panic's own
// record can fail here, when memory runs out even for its message; that leaves as
// std::bad_alloc, which the dispatcher answers with the built-in exhausted record.
template <class F>
Outcome shield_result(F&& work) {
  auto panic = [](std::string_view text) {
    return Outcome(std::unexpected(Failure(Panic{diagnostics::sanitize(text, kMessageLimit)})));
  };
  try {
    return std::forward<F>(work)();
  } catch (const std::exception& e) {
    return panic(e.what());
  } catch (const std::string& s) {
    return panic(s);
  } catch (const char* s) {
    return panic(s ? std::string_view(s) : kPanicFallback);
  } catch (...) {
    return panic(kPanicFallback);
  }
}

// Tests the handle address (null: 1, nothing else happens), clears the caller's
// variable, runs the work under the guard on a stack of `stack_bytes` mapped for the
// call, and stores the new record there. When that stack cannot be mapped nothing runs
// and the record is a panic failure.
std::uint32_t deliver(TavorinResult** out, const Work& work, std::size_t stack_bytes = kEngineStackBytes) noexcept;

}  // namespace tavorin::capi
