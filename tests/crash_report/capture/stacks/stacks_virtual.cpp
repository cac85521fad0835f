// clang-format off
// Virtual calls as GCC emits them with optimisation (built with -O2, no speculative
// devirtualisation): `mov eax,[esi]; mov ecx,esi; call [eax+d8]`, the `mov ecx,this` of the
// call convention between the load of the table and the call. The tests find the lines through the
// "@L:" markers, so the layout stays.
#include "stacks_virtual.h"

#define CHAIN __attribute__((noinline, optimize("no-optimize-sibling-calls")))

Grower::~Grower() = default;

CHAIN int RaisingGrower::Measure() const
{
    return base_ * 3 + 1;
}

CHAIN int RaisingGrower::Grow() const
{
    CaptureRaise(); // @L:virtual_raise
    return base_ + 2;
}

CHAIN int VirtualCaller(const Grower* grower)
{
    const int grown = grower->Grow(); // @L:virtual_call
    const int measured = grower->Measure();
    return grown + measured;
}
