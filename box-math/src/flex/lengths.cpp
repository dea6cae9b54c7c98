/*
 * Sizes the children of a flex line in rounds. Each round shares the excess or the spare room
 * among the unfrozen items through `grow_shares`, applies the limits and freezes the items these
 * moved, so the next round redistributes what they gave up or took.
 */
#include "tavorin/box_math/flex/lengths.h"

#include <algorithm>
#include <cmath>

namespace tavorin::box_math::flex::lengths {

namespace {

// A move smaller than this is rounding, not a limit taking hold.
const double kFreezeEpsilon = std::ldexp(1.0, -52);

double usable(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

// The minimum is applied last, so it wins when it exceeds the maximum.
double limited(double v, const FlexItem& item) {
  if (item.max && v > *item.max) v = *item.max;
  if (item.min && v < *item.min) v = *item.min;
  return v;
}

}  // namespace

std::vector<double> grow_shares(std::span<const double> weights, double amount) {
  std::vector<double> out(weights.size(), 0);
  if (weights.empty()) return out;
  // Written as a negation so that NaN also becomes 0.
  if (!(amount > 0)) amount = 0;
  double total = 0;
  for (double w : weights) total += usable(w);
  if (total > 0 && std::isfinite(total)) {
    for (std::size_t i = 0; i < weights.size(); ++i) out[i] = amount * (usable(weights[i]) / total);
  } else {
    std::fill(out.begin(), out.end(), amount / static_cast<double>(weights.size()));
  }
  return out;
}

std::vector<double> resolve_flex_lengths(std::span<const FlexItem> items, double free) {
  const std::size_t n = items.size();
  std::vector<double> sizes(n);
  double bases = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sizes[i] = usable(items[i].basis);
    bases += sizes[i];
  }
  std::vector<bool> frozen(n, false);
  // The direction is chosen once from the bases and holds for every round.
  const bool shrink = free < bases;
  std::vector<std::size_t> open;
  std::vector<double> weights;
  for (std::size_t round = 0; round < n; ++round) {
    open.clear();
    weights.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (frozen[i]) continue;
      open.push_back(i);
      weights.push_back(shrink ? sizes[i] : items[i].grow);
    }
    if (open.empty()) break;
    if (shrink) {
      double sum = 0;
      // Frozen sizes count too. With bases 200 (minimum 190) and 100 in 240, the excess 60 gives
      // 160 and 80; the first is raised to 190 and frozen, and the new excess 30 leaves the second
      // 50.
      for (double s : sizes) sum += s;
      const double excess = sum - free;
      if (excess > 0) {
        const auto shares = grow_shares(weights, excess);
        for (std::size_t k = 0; k < open.size(); ++k) sizes[open[k]] -= shares[k];
      }
    } else if (std::any_of(weights.begin(), weights.end(), [](double g) { return g > 0; })) {
      // Growing restarts from the bases each round, whereas shrinking continues from the current
      // sizes.
      double amount = free;
      for (std::size_t i = 0; i < n; ++i) amount -= frozen[i] ? sizes[i] : usable(items[i].basis);
      const auto shares = grow_shares(weights, amount);
      for (std::size_t k = 0; k < open.size(); ++k) sizes[open[k]] = usable(items[open[k]].basis) + shares[k];
    }
    bool froze = false;
    for (std::size_t i : open) {
      double v = limited(sizes[i], items[i]);
      // Taking back more than a child has would give it a negative size.
      if (shrink && v < 0) v = 0;
      if (std::fabs(v - sizes[i]) > kFreezeEpsilon) {
        frozen[i] = true;
        froze = true;
      }
      sizes[i] = v;
    }
    if (!froze) break;
  }
  return sizes;
}

}  // namespace tavorin::box_math::flex::lengths
