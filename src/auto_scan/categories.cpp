#include "auto_scan/categories.hpp"

#include <utility>

#include "config/config.hpp"
#include "scanner/engine.hpp"

namespace brindle::auto_scan {

std::vector<models::Category> enabled_categories(std::span<const models::Category> configured) {
    const std::span<const models::Category> chosen =
        configured.empty() ? scanner::category_order() : configured;
    return {chosen.begin(), chosen.end()};
}

std::expected<std::vector<models::Category>, std::string> read_enabled_categories() {
    auto config = config::read_app_config();
    if (!config) return std::unexpected(std::move(config.error()));
    return enabled_categories(config->scan.enabled_categories);
}

}  // namespace brindle::auto_scan
