#pragma once

// The interface's record types, written from the back end's field tables so that the page and
// the native side cannot drift apart: a renamed or retyped field changes this text, and the
// committed ui/src/records.gen.ts must then be written again (tools/write_ui_records.cpp).

#include <string>

#include "json/shape.hpp"

namespace brindle::ui_records {

// The TypeScript type of a JSON value of `shape` (string, number, boolean, `T | null`, `T[]`,
// `[A, B]`, `Record<string, V>`, or the name of an enumeration or record).
std::string typescript_type(const json::Shape& shape);

// The whole generated module: every enumeration as a union of its written names, every record
// the interface exchanges with the back end as an interface whose keys keep the table's order; a
// key the reader lets be absent is optional. Deterministic: the same tables give the same bytes.
std::string typescript_source();

}  // namespace brindle::ui_records
