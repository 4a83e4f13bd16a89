#include "support/store_run.hpp"

#include <gtest/gtest.h>

#include <string>

#include "models/enums.hpp"

namespace brindle::testing {

std::vector<models::StoreEntry> shown_entries(const dev_stores::DevStore& store,
                                              const dev_stores::StoreRoot& root) {
    auto entries = store.inventory(root);
    EXPECT_TRUE(entries.has_value()) << root.path << ": " << entries.error();
    if (!entries) return {};
    return store.recommend(*entries);
}

std::vector<models::StoreEntry> shown_entries(const dev_stores::DevStore& store,
                                              const std::filesystem::path& home) {
    std::vector<models::StoreEntry> shown;
    for (const dev_stores::StoreRoot& root : store.detect(home))
        for (models::StoreEntry& entry : shown_entries(store, root))
            shown.push_back(std::move(entry));
    return shown;
}

std::vector<std::string> entry_names(const std::vector<models::StoreEntry>& entries) {
    std::vector<std::string> names;
    for (const models::StoreEntry& entry : entries) names.push_back(entry.name);
    return names;
}

std::vector<std::string> entry_paths(const std::vector<models::StoreEntry>& entries) {
    std::vector<std::string> paths;
    for (const models::StoreEntry& entry : entries) paths.push_back(entry.path);
    return paths;
}

std::vector<std::string> entry_lines(const std::vector<models::StoreEntry>& entries) {
    std::vector<std::string> lines;
    for (const models::StoreEntry& entry : entries) {
        std::string line = entry.name + " | " + std::string(models::name(entry.verdict)) + " | " +
                           entry.reason + " | " + std::to_string(entry.size_bytes);
        if (entry.is_deletable) line += " | deletable";
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace brindle::testing
