/*
 * Fetches a law's melt table on first request, under a lock, and keeps it.
 */
#include "solver/Material.h"

#include "solver/MeltTable.h"

namespace tarnivel {

std::shared_ptr<const MeltTable> ResolvedMaterial::Table() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!table_) table_ = MeltTableFor(material_.law);
  return table_;
}

}  // namespace tarnivel
