#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dev_stores/store.hpp"
#include "models/stores.hpp"

namespace brindle::testing {

// What a store shows for `root`: its inventory through its `recommend`. A failed inventory is a
// test failure and shows nothing.
std::vector<models::StoreEntry> shown_entries(const dev_stores::DevStore& store,
                                              const dev_stores::StoreRoot& root);

// The shown entries of every root the store detects under `home`, root after root.
std::vector<models::StoreEntry> shown_entries(const dev_stores::DevStore& store,
                                              const std::filesystem::path& home);

// The entries' names, in order.
std::vector<std::string> entry_names(const std::vector<models::StoreEntry>& entries);

// The entries' path texts, in order.
std::vector<std::string> entry_paths(const std::vector<models::StoreEntry>& entries);

// Each entry as one line "name | verdict | reason | size", with " | deletable" when it is, for
// comparing whole lists with a readable difference.
std::vector<std::string> entry_lines(const std::vector<models::StoreEntry>& entries);

}  // namespace brindle::testing
