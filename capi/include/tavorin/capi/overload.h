// A visitor made of lambdas, for std::visit over the failure and work variants.
#pragma once

namespace tavorin::capi {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace tavorin::capi
