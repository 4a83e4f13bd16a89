// Built with AVX2, BMI, PCLMUL and LZCNT on x86-64 (see src/CMakeLists.txt), so that the
// parser's first stage runs 32 bytes at a time.

#include "walk_index/index_parse.hpp"

#if defined(__x86_64__) && defined(__AVX2__)

#include <simdjson.h>

namespace brindle::walk_index::detail {
namespace od = simdjson::haswell::ondemand;
#define PARSE_NAME parse_index_avx2
#include "walk_index/index_parse.inc"
#undef PARSE_NAME
}  // namespace brindle::walk_index::detail

#else

namespace brindle::walk_index::detail {
bool parse_index_avx2(const char* data, std::size_t size, std::size_t capacity, IndexSink& sink) {
    return parse_index_portable(data, size, capacity, sink);
}
}  // namespace brindle::walk_index::detail

#endif
