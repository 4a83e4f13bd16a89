#include "walk_index/index_parse.hpp"

#include <simdjson.h>

namespace brindle::walk_index::detail {
const std::size_t kPadding = simdjson::SIMDJSON_PADDING;

namespace od = simdjson::ondemand;
#define PARSE_NAME parse_index_portable
#include "walk_index/index_parse.inc"
#undef PARSE_NAME

bool parse_index(const char* data, std::size_t size, std::size_t capacity, IndexSink& sink) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("lzcnt");
    if (avx2) return parse_index_avx2(data, size, capacity, sink);
#endif
    return parse_index_portable(data, size, capacity, sink);
}

}  // namespace brindle::walk_index::detail
