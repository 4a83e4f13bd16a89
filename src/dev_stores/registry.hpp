#pragma once

#include <memory>
#include <vector>

#include "dev_stores/store.hpp"
#include "models/enums.hpp"

namespace brindle::dev_stores {

// The twelve stores, each separately owned, in `StoreKind` order (pnpm first, rbenv last). Built
// afresh on each call; stores carry no data, so this costs nothing.
std::vector<std::unique_ptr<DevStore>> all_stores();

// The store of `kind`, or null for the kinds without a store (homebrew, go, composer, docker).
std::unique_ptr<DevStore> store_for(models::StoreKind kind);

}  // namespace brindle::dev_stores
