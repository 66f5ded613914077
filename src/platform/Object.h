#pragma once

#include <memory>

// The common base of every object a Variant or a Dictionary can hold. A value
// looked up from a dictionary comes back as an ObjectRef; callers recover the
// interface they expect with std::dynamic_pointer_cast.
class Object {
public:
    Object() = default;
    Object(const Object &) = default;
    Object &operator=(const Object &) = default;
    virtual ~Object() = default;
};

using ObjectRef = std::shared_ptr<Object>;
