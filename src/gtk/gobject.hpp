#pragma once

#include <glib-object.h>

#include <memory>

namespace brindle::gtk {

// A GObject reference held by a C++ object: released with it. Locals use g_autoptr.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectRef = std::unique_ptr<T, ObjectUnref>;

// Takes over a reference the caller owns (a new object, or one already counted for it).
template <typename T>
ObjectRef<T> adopt(T* object) {
    return ObjectRef<T>(object);
}

}  // namespace brindle::gtk
