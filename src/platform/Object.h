#pragma once

#include <memory>
#include <vector>

// The common base of every object a Variant or a Dictionary can hold. A value
// looked up from a dictionary comes back as an ObjectRef; callers recover the
// interface they expect with std::dynamic_pointer_cast.
class Object {
public:
    Object() = default;
    Object(const Object &) = default;
    Object &operator=(const Object &) = default;
    virtual ~Object() = default;

    // A container hands over the objects it holds and forgets them, so that a
    // long chain of nested containers is released one link at a time instead
    // of by destructors calling destructors (which runs out of stack).
    virtual void TakeChildren(std::vector<std::shared_ptr<Object>> &) {}
    // Drops the references in pending; an object that goes with its last
    // reference gives its children to pending first.
    static void ReleaseChildren(std::vector<std::shared_ptr<Object>> &pending)
    {
        while (!pending.empty()) {
            std::shared_ptr<Object> object = std::move(pending.back());
            pending.pop_back();
            if (object && object.use_count() == 1)
                object->TakeChildren(pending);
        }
    }
};

using ObjectRef = std::shared_ptr<Object>;
