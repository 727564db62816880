#pragma once

namespace dravik {

// What a click on a Maintain notification asks of the application's model
// (which implements it; Maintain Mode never includes the model).
class MaintainClickTarget {
public:
    virtual ~MaintainClickTarget() = default;
    // Opens the review of a cleanup that brings free space back above the floor.
    virtual void reviewFloorCleanup() = 0;
};

}  // namespace dravik
