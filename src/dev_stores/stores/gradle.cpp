#include "dev_stores/stores/gradle.hpp"

namespace brindle::dev_stores::stores::gradle {

models::StoreKind GradleStore::kind() const { return models::StoreKind::Gradle; }

std::vector<StoreRoot> GradleStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult GradleStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

}  // namespace brindle::dev_stores::stores::gradle
