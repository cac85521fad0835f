// The framework base class whose instances a leak report names by class: its allocation marks the
// block as an object block (the object's virtual table, and through it its class, at +0).
#pragma once

#include <cstddef>

namespace scryer {

class TLeakObject {
public:
    virtual ~TLeakObject() = default;
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;
};

} // namespace scryer
