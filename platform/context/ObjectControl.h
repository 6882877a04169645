// ObjectControl: what a class implements to hear of its activation and deactivation.
// A vote ends an object's activation: Deactivate is where a class drops the state of the
// finished call, so that the next call starts fresh; Activate runs before that next call.
#pragma once

namespace platform::context {

class ObjectControl {
public:
    virtual ~ObjectControl() = default;
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual bool CanBePooled() { return false; }
};

}  // namespace platform::context
