// Natively the library runs in no module of the target system: nothing is readable, no module is
// known.
#include "crash_report/capture/LiveStackLookup.h"

namespace scryer {
namespace {

class NoAddressSpace final : public IAddressSpace {
public:
    bool Readable(uint32_t, uint32_t) override { return false; }
    bool Read(uint32_t, void*, uint32_t) override { return false; }
    uint32_t ModuleAt(uint32_t) override { return 0; }
};

class NoModuleRecords final : public IModuleRecords {
public:
    TScryerModuleInfo* Record(uint32_t) override { return nullptr; }
    std::string FileName(uint32_t) override { return {}; }
};

} // namespace

std::unique_ptr<IAddressSpace> OpenLiveAddressSpace() { return std::make_unique<NoAddressSpace>(); }
std::unique_ptr<IModuleRecords> OpenLiveModuleRecords() { return std::make_unique<NoModuleRecords>(); }
void DropChangedLibraryModules() {}

} // namespace scryer
