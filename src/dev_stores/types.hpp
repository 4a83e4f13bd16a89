#pragma once

#include <filesystem>
#include <string>

#include "models/enums.hpp"

namespace brindle::dev_stores::types {

// One detected package-store folder. Made by a store's `detect`, owned by its caller, never
// written to disk or sent to the interface.
struct StoreRoot {
    std::filesystem::path path;
    // Short name of the folder's tool or contents; the DevStores item's `name`.
    std::string label;
    // One sentence on what the folder holds; the DevStores item's `description`.
    std::string description;
    models::StoreKind kind = models::StoreKind::Pnpm;

    bool operator==(const StoreRoot&) const = default;
};

}  // namespace brindle::dev_stores::types

namespace brindle::dev_stores {
using types::StoreRoot;
}  // namespace brindle::dev_stores
