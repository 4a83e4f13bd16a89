// Writes the seed corpus of every fuzz target: files of each kind as this program itself saves
// them, and samples of the foreign formats as the tools and browsers write them.
//
//     brindle-fuzz-corpus DIR    (DIR/TARGET/NAME, one folder per target)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <plist/plist.h>
#include <nlohmann/json.hpp>

#include "activity_log/activity_log.hpp"
#include "config/config.hpp"
#include "dev_stores/cache.hpp"
#include "models/json.hpp"
#include "places/record.hpp"
#include "scan_cache/store.hpp"
#include "support.hpp"
#include "text/base64.hpp"
#include "walk_index/walk_index.hpp"

namespace {

using namespace brindle;
namespace fs = std::filesystem;

fs::path out;

void seed(std::string_view target, std::string_view name, std::string_view bytes) {
    const fs::path dir = out / target;
    fs::create_directories(dir);
    fuzz::put_file(dir / name, bytes);
}

std::string tagged(char tag, std::string_view text) {
    return std::string(1, tag) + std::string(text);
}

models::ScanItem sample_item() {
    models::ScanItem item;
    item.id = "3f1c";
    item.category = models::Category::DevCache;
    item.name = "node_modules";
    item.path = "/home/u/p/node_modules";
    item.size_bytes = 123456789;
    item.last_modified = 1700000000;
    item.verdict = models::Verdict::Remove;
    item.description = "Dependencies \u00b7 rebuilt by npm install";
    item.related_app = "p";
    item.is_deletable = true;
    item.store_kind = models::StoreKind::Npm;
    item.has_children = true;
    item.browser_kind = models::BrowserKind::Firefox;
    return item;
}

models::StoreEntry sample_entry() {
    models::StoreEntry entry;
    entry.id = "ab12";
    entry.name = "_cacache";
    entry.path = "/home/u/.npm/_cacache";
    entry.size_bytes = 4096;
    entry.last_modified = -5;
    entry.verdict = models::Verdict::Keep;
    entry.reason = "In use";
    entry.has_children = true;
    return entry;
}

void json_records() {
    models::CachedScan cached;
    cached.items = {sample_item()};
    models::FolderListing listing;
    listing.folders = {{"a", "/a", 7}};
    listing.files = models::FolderFilesAggregate{};
    models::BrowserCleanerRequest request;
    request.profile_directory = "Profile 1";
    const std::vector<std::string> records = {
        models::to_json(sample_item()),
        models::to_json(models::ScanSummary{}),
        models::to_json(models::CategorySummary{}),
        models::to_json(cached),
        models::to_json(config::default_scan_config()),
        models::to_json(sample_entry()),
        models::to_json(listing),
        models::to_json(models::SubfolderEntry{"b", "/b", 1}),
        models::to_json(models::FolderFilesAggregate{}),
        models::to_json(request),
        models::to_json(models::Category::LargeFiles),
        models::to_json(models::Verdict::Review),
        models::to_json(models::StoreKind::Pnpm),
        models::to_json(models::BrowserKind::Safari),
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        seed("json_records", "record-" + std::to_string(i),
             tagged(static_cast<char>(i), records[i]));
    }
    seed("json_records", "pretty-0", tagged(0, models::to_json_pretty(sample_item())));
}

void walk_index_files(const fs::path& scratch) {
    walk_index::WalkIndex index;
    index.set_record(walk_index::Walk::DevCache, "/home/u/p/node_modules", {1700000000, 42});
    index.set_record(walk_index::Walk::DevCache, "/home/u/p", {0, std::nullopt});
    index.set_record(walk_index::Walk::LargeFiles, "/home/u/Downloads", {1600000000, 1u << 30});
    index.add_completed_category(models::Category::DevCache);
    index.add_completed_category(models::Category::LargeFiles);
    const fs::path file = scratch / "walk-index.json";
    if (!index.save_to(file)) std::abort();
    fs::create_directories(out / "walk_index");
    fs::copy_file(file, out / "walk_index" / "saved", fs::copy_options::overwrite_existing);
    walk_index::WalkIndex empty;
    if (!empty.save_to(file)) std::abort();
    fs::copy_file(file, out / "walk_index" / "empty", fs::copy_options::overwrite_existing);
}

void scan_results() {
    scan_cache::ScanCacheStore store;
    store.scanned_at = 1700000000;
    store.items = {sample_item()};
    seed("scan_results", "saved", scan_cache::store_text(store));
    seed("scan_results", "empty", scan_cache::store_text(scan_cache::ScanCacheStore{}));
}

void scan_places() {
    places::PlaceRecord record;
    record.places = {
        {"/home/u/.npm", "uuid:60e92a10a09a4622848daf0e0d76ea53", 131075, 1798768880,
         1797572426911289487},
        {"/home/u/.local/share/Trash", "mount:0000000080000031", 2, std::nullopt, std::nullopt}};
    record.downloads = places::DownloadsMeasure{"/home/u/Downloads",
                                                123456789,
                                                1700000000,
                                                1700000012345678901,
                                                "e3e746c9-6770-473a-bdff-d9be90c68dbb",
                                                1699990000123456789};
    seed("scan_places", "saved", places::record_text(record));
    seed("scan_places", "empty", places::record_text(places::PlaceRecord{}));
    // A record an earlier version wrote, which reads as none.
    seed("scan_places", "version-1",
         R"({"version":1,"places":[{"path":"/home/u/.npm","device":2049,"inode":131075}],)"
         R"("downloads":{"path":"/home/u/Downloads","sizeBytes":123456789,)"
         R"("lastModified":1700000000,"measuredAt":1700000012345678901}})");
}

void store_cache() {
    dev_stores::cache::KindCache kind;
    kind.roots["/home/u/.npm"] = {1700000000, {sample_entry()}, true, 3};
    seed("store_cache", "kind", tagged(0, json::write(kind)));
    dev_stores::cache::FolderStore folders;
    models::FolderListing listing;
    listing.folders = {{"a", "/home/u/.npm/a", 7}};
    listing.files = models::FolderFilesAggregate{};
    folders.folders["/home/u/.npm"] = {1700000000, listing};
    seed("store_cache", "folders", tagged(1, json::write(folders)));
}

void config_files() {
    seed("config", "default", config::config_text(config::AppConfig{}));
    config::AppConfig old;
    old.version = 0;
    old.scan.search_paths = {"~/Developer", "~/Projects", "~/Desktop", "~/Documents"};
    seed("config", "old", config::config_text(old));
}

void activity_log_files() {
    activity_log::ActivityEntry started;
    started.timestamp = 1700000000;
    started.event = "scan_started";
    started.trigger = "idle";
    started.scan_type = "scoped";
    started.target_paths = std::vector<std::string>{"/home/u/p"};
    started.idle_seconds = 301;
    started.cpu_usage_pct = 12.5f;
    activity_log::ActivityEntry completed;
    completed.timestamp = 1700000100;
    completed.event = "scan_completed";
    completed.duration_ms = 1234;
    completed.total_bytes = 99;
    completed.total_items = 2;
    const std::string one = activity_log::entry_json(started);
    const std::string two = activity_log::entry_json(completed);
    seed("activity_log", "line", tagged(0, one));
    seed("activity_log", "file", tagged(1, one + "\n\n" + two + "\r\nnot json\n"));
}

void plist_files() {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.example.app"));
    plist_dict_set_item(root, "CFBundleShortVersionString", plist_new_string("1.2.3"));
    plist_dict_set_item(root, "a", plist_new_bool(1));
    plist_dict_set_item(root, "b", plist_new_uint(42));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_real(1.5));
    plist_array_append_item(list, plist_new_data("\x01\x02", 2));
    plist_dict_set_item(root, "list", list);
    plist_t nested = plist_new_dict();
    plist_dict_set_item(nested, "text", plist_new_string("caf\u00e9"));
    plist_dict_set_item(root, "nested", nested);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root, &bytes, &length);
    if (bytes == nullptr) std::abort();
    seed("plist", "xml", std::string_view(bytes, length));
    std::free(bytes);
    bytes = nullptr;
    plist_to_bin(root, &bytes, &length);
    if (bytes == nullptr) std::abort();
    seed("plist", "binary", std::string_view(bytes, length));
    std::free(bytes);
    plist_free(root);

    // A device backup's Info.plist, and one that names its device only by identifier.
    plist_t backup = plist_new_dict();
    plist_dict_set_item(backup, "Device Name", plist_new_string("Ann’s iPhone"));
    plist_dict_set_item(backup, "Target Identifier", plist_new_string("00008110-001A2B3C4D5E"));
    plist_dict_set_item(backup, "Product Version", plist_new_string("17.4.1"));
    plist_dict_set_item(backup, "Last Backup Date", plist_new_date(721692800, 0));
    bytes = nullptr;
    plist_to_xml(backup, &bytes, &length);
    if (bytes == nullptr) std::abort();
    seed("backup_plist", "xml", std::string_view(bytes, length));
    std::free(bytes);
    plist_dict_remove_item(backup, "Device Name");
    bytes = nullptr;
    plist_to_bin(backup, &bytes, &length);
    if (bytes == nullptr) std::abort();
    seed("backup_plist", "binary-identifier", std::string_view(bytes, length));
    std::free(bytes);
    plist_free(backup);
}

void foreign_texts() {
    seed("profiles_ini", "default",
         "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
         "Path=Profiles/abcd.default\nDefault=1\n\n[Profile1]\nName=work\nIsRelative=0\n"
         "Path=/home/u/.mozilla/firefox/efgh.work\r\n\n[Install4F96D1932A9F858E]\n"
         "Default=Profiles/abcd.default\nLocked=1\n");
    nlohmann::json state;
    state["profile"]["info_cache"]["Default"] = {{"name", "Person 1"},
                                                 {"gaia_name", "Ann"},
                                                 {"user_name", "ann@example.com"},
                                                 {"active_time", 13340000000.5}};
    state["profile"]["info_cache"]["Profile 1"] = {{"name", "Work"}, {"active_time", 13345000000}};
    state["profile"]["last_used"] = "Default";
    seed("local_state", "two-profiles", state.dump());
    seed("mdls", "date-and-version", std::string_view("2024-05-01 10:20:30 +0000\0\"1.2.3\"", 33));
    seed("mdls", "nulls", "(null)\n(null)\n");
    seed("mdls", "rfc3339", "2024-05-01T10:20:30Z\n\"14.1\"\n");
    seed("ioreg", "hid",
         "+-o Root  <class IORegistryEntry>\n  +-o IOHIDSystem  <class IOHIDSystem>\n"
         "      {\n        \"HIDIdleTime\" = 1234567890123\n        \"HIDParameters\" = {}\n      "
         "}\r\n");
    seed("ps", "linux", "systemd\nbash\n/usr/lib/firefox/firefox\n  kworker/0:1H  \n");
    seed("ps", "mac",
         "/sbin/launchd\r\n/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder\r\n"
         "/Applications/Visual Studio Code.app/Contents/MacOS/Electron\n\u00c9DITEUR\n");
    seed("lossy_text", "ascii", "plain text");
    seed("lossy_text", "mixed", "caf\u00e9 \xff\xfe \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82");
}

// A release manifest and a signature file of the updater, tagged by the reader's byte.
void release_files() {
    const std::string line =
        text::base64_encode("ED" + std::string(8, '\x81') + std::string(64, 's'));
    const std::string global = text::base64_encode(std::string(64, 'g'));
    const std::string signature = "untrusted comment: signature from minisign secret key\n" + line +
                                  "\ntrusted comment: timestamp:1714642200\tfile:brindle\n" +
                                  global + "\n";
    nlohmann::ordered_json manifest = {
        {"version", "0.1.6"},
        {"notes", "# 0.1.6\n- Faster scans"},
        {"pub_date", "2024-05-02T09:30:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", "https://releases.brindle.app/0.1.6/brindle"}, {"signature", signature}}}}}};
    seed("release", "manifest", tagged('\0', manifest.dump()));
    seed("release", "signature", tagged('\1', signature));
    seed("release", "comment",
         tagged('\2', "timestamp:1714642200\tfile:brindle\tbrindle 0.1.6 linux-x86_64"));
    // An ELF header of a position-independent x86_64 program with two program headers, the
    // second its interpreter's.
    std::string elf(64 + 2 * 56, '\0');
    const auto put = [&](std::size_t at, std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) elf[at + i] = static_cast<char>(value >> (8 * i));
    };
    elf.replace(0, 7,
                "\x7f"
                "ELF\x02\x01\x01");
    put(16, 3, 2);   // ET_DYN
    put(18, 62, 2);  // EM_X86_64
    put(20, 1, 4);   // EV_CURRENT
    put(32, 64, 8);  // the program headers' offset
    put(52, 64, 2);  // the header's size
    put(54, 56, 2);  // a program header's size
    put(56, 2, 2);   // their count
    put(64, 6, 4);   // PT_PHDR
    put(120, 3, 4);  // PT_INTERP
    seed("release", "elf", tagged('\3', elf));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brindle-fuzz-corpus DIR\n");
        return 1;
    }
    out = argv[1];
    const fs::path scratch = fuzz::private_home();
    json_records();
    walk_index_files(scratch);
    scan_results();
    scan_places();
    store_cache();
    config_files();
    activity_log_files();
    plist_files();
    foreign_texts();
    release_files();
    return 0;
}
