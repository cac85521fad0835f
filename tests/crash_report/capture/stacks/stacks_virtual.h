// The virtual-call chain of the active test module (stacks_virtual.cpp, built with -O2).
#pragma once

class Grower {
public:
    virtual ~Grower();
    virtual int Measure() const = 0;
    virtual int Grow() const = 0;
};

class RaisingGrower : public Grower {
public:
    explicit RaisingGrower(int base) : base_(base) {}
    int Measure() const override;
    int Grow() const override;

private:
    int base_;
};

// Takes the raw snapshot of the calling thread as a raise at the call (stacks_module.cpp).
void CaptureRaise();
// Calls Measure, then Grow, through the virtual table.
int VirtualCaller(const Grower* grower);
