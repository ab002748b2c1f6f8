#include "bridge/publication_claim.h"

#include <array>

// No data passes with the claim, but order does: the release by a closing holder comes after
// that holder's last publication, and the acquire by the next holder puts all of its own
// publications after it, so a later holder's image is never overwritten by an earlier one's.

bool PublicationClaim::holdOrTake(const void* instance) noexcept {
  const void* current = held.load(std::memory_order_acquire);
  if (current == instance) return true;
  if (current != nullptr) return false;
  return held.compare_exchange_strong(current, instance, std::memory_order_acq_rel,
                                      std::memory_order_acquire);
}

void PublicationClaim::release(const void* instance) noexcept {
  const void* expected = instance;
  held.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel,
                               std::memory_order_relaxed);
}

const void* PublicationClaim::holder() const noexcept {
  return held.load(std::memory_order_acquire);
}

namespace {

constinit std::array<PublicationClaim, kUniverseCount> claims;

}  // namespace

PublicationClaim& processPublicationClaim(unsigned universe) noexcept {
  return claims[universe - kFirstUniverse];
}
