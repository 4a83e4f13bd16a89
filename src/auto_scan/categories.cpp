#include "auto_scan/categories.hpp"

#include "scanner/engine.hpp"

namespace brindle::auto_scan {

std::vector<models::Category> enabled_categories(std::span<const models::Category> configured) {
    const std::span<const models::Category> chosen =
        configured.empty() ? scanner::category_order() : configured;
    return {chosen.begin(), chosen.end()};
}

}  // namespace brindle::auto_scan
