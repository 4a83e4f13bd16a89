/*
 * Builds the fixed roster of store objects and picks one by kind; the lookup relies on each store
 * being pushed at the index equal to its kind's numeric value, so adding or reordering a push
 * shifts every kind after it.
 */
#include "dev_stores/registry.hpp"

#include <cstddef>
#include <utility>

#include "dev_stores/stores/bun.hpp"
#include "dev_stores/stores/cargo.hpp"
#include "dev_stores/stores/cocoapods.hpp"
#include "dev_stores/stores/gradle.hpp"
#include "dev_stores/stores/maven.hpp"
#include "dev_stores/stores/npm.hpp"
#include "dev_stores/stores/pip.hpp"
#include "dev_stores/stores/pnpm.hpp"
#include "dev_stores/stores/version_managers.hpp"
#include "dev_stores/stores/yarn.hpp"

namespace brindle::dev_stores {

std::vector<std::unique_ptr<DevStore>> all_stores() {
    std::vector<std::unique_ptr<DevStore>> stores;
    // Matches the twelve pushes below, so the vector never reallocates while it is filled.
    stores.reserve(12);
    stores.push_back(std::make_unique<stores::pnpm::PnpmStore>());
    stores.push_back(std::make_unique<stores::npm::NpmStore>());
    stores.push_back(std::make_unique<stores::yarn::YarnStore>());
    stores.push_back(std::make_unique<stores::bun::BunStore>());
    stores.push_back(std::make_unique<stores::pip::PipStore>());
    stores.push_back(std::make_unique<stores::cargo::CargoStore>());
    stores.push_back(std::make_unique<stores::gradle::GradleStore>());
    stores.push_back(std::make_unique<stores::maven::MavenStore>());
    stores.push_back(std::make_unique<stores::cocoapods::CocoapodsStore>());
    stores.push_back(std::make_unique<stores::version_managers::NvmStore>());
    stores.push_back(std::make_unique<stores::version_managers::PyenvStore>());
    stores.push_back(std::make_unique<stores::version_managers::RbenvStore>());
    return stores;
}

std::unique_ptr<DevStore> store_for(models::StoreKind kind) {
    auto stores = all_stores();
    // The kind's underlying value is the index: pnpm, pushed first, is position 0.
    const auto position = static_cast<std::size_t>(kind);
    if (position >= stores.size()) return nullptr;
    // Moves the chosen store out; the other eleven are destroyed with the vector.
    return std::move(stores[position]);
}

}  // namespace brindle::dev_stores
