#pragma once

#include "manifest/assets.hpp"

namespace brindle::manifest {

// The interface's files as built into this executable. Defined by the source that the host tool
// brindle-embed-assets generates (library brindle_assets), from the built page, or in a build
// for the tests alone from the placeholder page in src/manifest/stub_dist; `run` passes it to
// `build_app_context`.
const AssetTable& embedded_assets();

}  // namespace brindle::manifest
