#pragma once

#include <string_view>

namespace brindle::gtk {

// The page's end of the bridge (ipc_shim.js, embedded at build time).
std::string_view ipc_shim_source();

}  // namespace brindle::gtk
