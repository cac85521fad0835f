// Serialises asking the locators across the processes of the machine: held from construction to
// destruction.
#pragma once

namespace orv {

class LocatorMutex {
public:
    LocatorMutex();
    ~LocatorMutex();
    LocatorMutex(const LocatorMutex&) = delete;
    LocatorMutex& operator=(const LocatorMutex&) = delete;

private:
    void* handle_ = nullptr; // the lock held; none when the system refused one
};

} // namespace orv
