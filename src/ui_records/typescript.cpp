#include "ui_records/typescript.hpp"

#include <string_view>

#include "config/config.hpp"
#include "models/tables.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/updater.hpp"

namespace brindle::ui_records {
namespace {

class Module {
  public:
    template <class E>
    void enumeration(std::string_view comment) {
        const json::Shape shape = json::Codec<E>::shape();
        doc(comment);
        out_ += "export type " + shape.name + " =";
        for (std::size_t i = 0; i < shape.names.size(); ++i) {
            out_ += (i == 0 ? " \"" : " | \"") + shape.names[i] + "\"";
        }
        out_ += ";\n\n";
    }

    template <class R>
    void record(std::string_view comment) {
        const auto& table = json_table(json::Tag<R>{});
        doc(comment);
        out_ += "export interface " + table.name() + " {\n";
        for (const auto& field : table.fields()) {
            out_ += "  " + field.key + (field.rules.required ? ": " : "?: ") +
                    typescript_type(field.shape()) + ";\n";
        }
        out_ += "}\n\n";
    }

    std::string text() && {
        if (out_.ends_with("\n\n")) out_.pop_back();
        return std::move(out_);
    }

  private:
    void doc(std::string_view comment) {
        if (!comment.empty()) out_ += "/** " + std::string(comment) + " */\n";
    }

    std::string out_ =
        "// Written by brindle-write-ui-records from the back end's field tables: do not edit.\n"
        "// After changing a table: build, then run brindle-write-ui-records "
        "ui/src/records.gen.ts\n"
        "// (tools/ in the build folder). Optional keys may be absent; sizes and times are plain\n"
        "// numbers, times in Unix seconds.\n\n";
};

}  // namespace

std::string typescript_type(const json::Shape& shape) {
    using Kind = json::Shape::Kind;
    switch (shape.kind) {
        case Kind::Text:
            return "string";
        case Kind::Boolean:
            return "boolean";
        case Kind::Number:
            return "number";
        case Kind::Nullable:
            return typescript_type(shape.parts.at(0)) + " | null";
        case Kind::List: {
            const std::string element = typescript_type(shape.parts.at(0));
            const bool is_union = element.find(" | ") != std::string::npos;
            return is_union ? "(" + element + ")[]" : element + "[]";
        }
        case Kind::Pair:
            return "[" + typescript_type(shape.parts.at(0)) + ", " +
                   typescript_type(shape.parts.at(1)) + "]";
        case Kind::Map:
            return "Record<string, " + typescript_type(shape.parts.at(0)) + ">";
        case Kind::Enum:
        case Kind::Record:
            return shape.name;
    }
    return "unknown";
}

std::string typescript_source() {
    using namespace models;
    Module module;
    module.enumeration<Category>("One of the twelve scan categories, by name.");
    module.enumeration<Verdict>("");
    module.enumeration<StoreKind>("");
    module.enumeration<BrowserKind>("");
    module.enumeration<DiskPressure>("");
    module.record<ScanItem>("One finding of a scan.");
    module.record<CategorySummary>("");
    module.record<ScanSummary>("");
    module.record<ScanConfig>("");
    module.record<config::AppConfig>(
        "The back end's whole configuration, as `get_app_config` replies and `save_app_config` "
        "takes.");
    module.record<CachedScan>("The persisted results, as `get_cached_scan` replies.");
    module.record<ScanProgress>(
        "Payload of `scan_progress`; `category` is the snake-case label of the running category.");
    module.record<CategoryMerged>("Payload of `scan_merged`.");
    module.record<DiskInfo>("");
    module.record<DeleteProgress>("Payload of `delete_progress`.");
    module.record<DeleteResult>("Each failure as [path, error text].");
    module.record<BrowserCleanerRequest>("");
    module.record<BrowserCleanerResult>("");
    module.record<StoreEntry>("One entry of a package-store inventory, or one browser profile.");
    module.record<StoreEntriesResult>("");
    module.record<SubfolderEntry>("");
    module.record<FolderFileEntry>("");
    module.record<FolderFilesAggregate>("");
    module.record<FolderListing>("");
    module.record<FolderFilesPage>("");
    module.record<StoreInventoryUpdated>("Payload of `store_inventory_updated`.");
    module.record<FolderListingUpdated>("Payload of `folder_listing_updated`.");
    module.record<MaintenanceCommand>("");
    module.record<MaintenanceResult>("");
    module.record<PruneStoreResult>("");
    module.record<platform::updater::UpdateRecord>(
        "What `platform.updater.check` replies when a newer version is published.");
    module.record<platform::updater::ProgressData>("");
    module.record<platform::updater::ProgressEvent>(
        "Payload of `platform.updater.progress`: \"Started\" (with the length when known), "
        "\"Progress\" (with the bytes since the last one) or \"Finished\".");
    return std::move(module).text();
}

}  // namespace brindle::ui_records
