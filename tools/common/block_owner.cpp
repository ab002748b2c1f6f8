/*
 * Words the advice about another user's block, naming root once when root is itself the owner.
 */
#include "tools/common/block_owner.h"

std::string foreignBlockWayOut(const ForeignOwner& owner, std::string_view program) {
  const std::string removers = owner.user == "root" ? "root" : owner.user + " or root";
  return "run " + std::string(program) + " as " + owner.user + ", or remove the block as " +
         removers + " (" + owner.remove + ")";
}
