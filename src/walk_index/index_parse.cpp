#include "walk_index/index_parse.hpp"

#include <simdjson.h>

#include <memory>
#include <string>

#include "platform/memory_block.hpp"

namespace brindle::walk_index::detail {
namespace {

// The library's chosen implementation, except that the first stage's index of a large document
// (four bytes per byte of text, allocated by the library, touched as far as the document has
// structure) is advised for huge pages: faulting in tens of megabytes 4 KiB at a time costs more
// than the first stage itself.
// Indexes this large have pages of their own (the heap maps them apart), so the advice reaches
// nothing else.
constexpr std::size_t kAdviseFrom = std::size_t{64} << 20;

class HugePageImplementation final : public simdjson::implementation {
  public:
    explicit HugePageImplementation(const simdjson::implementation& chosen)
        : simdjson::implementation(chosen.name(), chosen.description(),
                                   chosen.required_instruction_sets()),
          chosen_(chosen) {}

    simdjson::error_code create_dom_parser_implementation(
        std::size_t capacity, std::size_t max_depth,
        std::unique_ptr<simdjson::internal::dom_parser_implementation>& dst)
        const noexcept override {
        const auto error = chosen_.create_dom_parser_implementation(capacity, max_depth, dst);
        const std::size_t bytes = capacity * sizeof(std::uint32_t);
        if (error == simdjson::SUCCESS && dst && dst->structural_indexes && bytes >= kAdviseFrom)
            platform::advise_huge_pages(dst->structural_indexes.get(), bytes);
        return error;
    }
    simdjson::error_code minify(const std::uint8_t* buf, std::size_t len, std::uint8_t* dst,
                                std::size_t& dst_len) const noexcept override {
        return chosen_.minify(buf, len, dst, dst_len);
    }
    bool validate_utf8(const char* buf, std::size_t len) const noexcept override {
        return chosen_.validate_utf8(buf, len);
    }

  private:
    const simdjson::implementation& chosen_;
};

// Installs the implementation above once, over the one the library chose for this processor.
// Never destroyed: parses on other threads may use it until the process ends.
void use_huge_page_implementation() {
    static const bool installed = [] {
        // Asking the name settles the library's choice, which it otherwise makes on first use.
        (void)simdjson::get_active_implementation()->name();
        const simdjson::implementation* chosen = simdjson::get_active_implementation();
        simdjson::get_active_implementation() = new HugePageImplementation(*chosen);
        return true;
    }();
    (void)installed;
}

}  // namespace

const std::size_t kPadding = simdjson::SIMDJSON_PADDING;

namespace od = simdjson::ondemand;
#define PARSE_NAME parse_index_portable
#include "walk_index/index_parse.inc"
#undef PARSE_NAME

bool parse_index(const char* data, std::size_t size, std::size_t capacity, IndexSink& sink) {
    use_huge_page_implementation();
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("lzcnt");
    if (avx2) return parse_index_avx2(data, size, capacity, sink);
#endif
    return parse_index_portable(data, size, capacity, sink);
}

}  // namespace brindle::walk_index::detail
