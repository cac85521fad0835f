// Field definitions of interfaces: TORVSymbolDef (one field), TORVGroupDef, and the field lists
// TORVCustomSymbolDefs / TORVSymbolDefs with their case-insensitive name index and their
// serialised form (the symboldef stream that travels inside record-set streams). Interface names
// are LIBRARY.GROUP.INTERFACE; the dictionaries that supply definitions by name live in
// orvDictionary.h.
#pragma once

#include "holm/server/common/lexer/GHash.h"
#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Every dictionary failure.
ORV_EXCEPTION_CLASS(TORVInterfaceError, Exception);

// Diagnostics of this unit and of the dictionaries: debugger messages (duplicate names, bad group
// indexes) and failures that have no caller to reach (the change watcher). Win32 default:
// OutputDebugString; natively nothing. Library code never shows a window: a program that wants
// message boxes installs a sink that shows them. Returns the previous sink.
using IntfMessageSink = std::function<void(const std::string& text)>;
IntfMessageSink SetIntfDebugSink(IntfMessageSink sink);

namespace platform {
// The debugger's output, where the default debug sink writes (orvintf_win.cpp / orvintf_posix.cpp).
void DebugOutput(const std::string& text);
} // namespace platform
void IntfDebugMessage(const std::string& text);

// A message box as the runtime asks for it: caption, text, icon and whether the active window
// owns it (else no owner). Always one OK button.
struct IntfBox {
    enum class Icon { None, Information, Error };
    std::string title;
    std::string text;
    Icon icon = Icon::None;
    bool ownedByActiveWindow = true;
};
using IntfBoxSink = std::function<void(const IntfBox& box)>;
// Default: the debugger output, as title + ": " + text.
IntfBoxSink SetIntfMessageBoxSink(IntfBoxSink sink);
void IntfMessageBox(const std::string& title, const std::string& text, IntfBox::Icon icon = IntfBox::Icon::None,
                    bool ownedByActiveWindow = true);

constexpr uint16_t kSymbolRequired = 0x10;
constexpr uint16_t kSymbolAddedFromStream = 0x200;

// --- Names ----------------------------------------------------------------------------------

struct InterfaceName {
    std::string library;
    std::string group;
    std::string interface_;
    // GROUP.INTERFACE as the caller wrote it.
    std::string Key() const { return group + "." + interface_; }
};
// Splits at the first point (library) and the last point (interface); without a point the whole
// name is the library.
InterfaceName SplitInterfaceName(std::string_view fullName);
// Drops a leading "."; a name left with exactly one point gets "library." in front.
std::string CompleteInterfaceName(std::string_view name, std::string_view library);
// "Dados Gerais" (exact case) is kept as the empty group name.
std::string NormalizeGroupName(std::string_view name);

// Width of a field in a record set's edit buffer, by type letter, size and decimals.
int32_t SymbolStoredSize(char type, int16_t size, uint8_t decimals);

// --- Definitions ----------------------------------------------------------------------------

class TORVCustomSymbolDefs;
class TORVInterface;

class TORVGroupDef {
public:
    uint8_t createdInMemory = 1; // 0 for groups read from a dictionary
    std::string name;
    uint16_t number = 0;
    uint8_t groupByte = 0;
    uint8_t kind = 0; // 0 input, other output
    uint8_t byte2 = 0;
    std::string text1;
    std::string text2;
};

class TORVSymbolDef {
public:
    explicit TORVSymbolDef(TORVCustomSymbolDefs* owner = nullptr, uint8_t kind = 1) : owner(owner), kind(kind) {}

    // Copies every field (the name only when asked); the group is found or made by name in this
    // field's owner.
    void Assign(const TORVSymbolDef& source, bool withName);
    // Assign, then the owner's row offsets and name index are brought up to date.
    void AssignAndUpdate(const TORVSymbolDef& source, bool withName);
    // The owner's group of that name (case-insensitive), made with this field's kind if missing.
    void SetGroupName(std::string_view groupName);
    int32_t Index() const;
    int32_t StoredSize() const { return SymbolStoredSize(type, size, decimals); }
    bool Required() const { return (flags & kSymbolRequired) != 0; }

    TORVCustomSymbolDefs* owner;
    std::string checkText;
    std::string name;
    std::string referenceName;
    char type = 0;
    int16_t size = 0;
    uint16_t flags = 0;
    uint8_t decimals = 0;
    int32_t rowOffset = 0;
    std::array<std::string, 11> texts; // text 1 .. text 11
    std::string groupName;
    uint16_t number = 0;
    uint8_t byte1 = 0;
    uint8_t byte2 = 0;
    uint8_t byte3 = 0;
    uint8_t groupFlag = 0;
    uint8_t kind;
    TORVGroupDef* group = nullptr; // owned by the owner list (or a sibling list of one interface)
    uint8_t copied = 1;            // 0 only for fields read from a dictionary
    std::string expression;
    std::string extraText;
};

class TORVCustomSymbolDefs {
public:
    enum : uint8_t { InputKind = 0, OutputKind = 1, NoKind = 2 };

    TORVCustomSymbolDefs() = default;
    // The input (kind 0) or output (kind 1) list of the interface fullName, copied out of its
    // dictionary (other kinds copy nothing). Defined with the dictionaries (orvDictionary.cpp).
    TORVCustomSymbolDefs(std::string_view fullName, uint8_t kind);
    // Linked to a dictionary interface (its header read): takes its library name, full name,
    // definition version and definition kind; no fields. Defined with the dictionaries.
    TORVCustomSymbolDefs(TORVInterface& linked, uint8_t kind);
    virtual ~TORVCustomSymbolDefs();
    TORVCustomSymbolDefs(const TORVCustomSymbolDefs&) = delete;
    TORVCustomSymbolDefs& operator=(const TORVCustomSymbolDefs&) = delete;

    int32_t Count() const { return static_cast<int32_t>(fields_.size()); }
    TORVSymbolDef& Field(int32_t i) { return *fields_.at(static_cast<size_t>(i)); }
    const TORVSymbolDef& Field(int32_t i) const { return *fields_.at(static_cast<size_t>(i)); }
    int32_t GroupCount() const { return static_cast<int32_t>(groups_.size()); }
    TORVGroupDef& Group(int32_t i) { return *groups_.at(static_cast<size_t>(i)); }
    const TORVGroupDef& Group(int32_t i) const { return *groups_.at(static_cast<size_t>(i)); }

    // Position of the field through the name index (case-insensitive); -1 when absent.
    int32_t IndexOf(std::string_view name) const;
    int32_t GroupIndex(std::string_view name) const;
    TORVGroupDef* FindGroup(std::string_view name) const;

    // Appends a field (kind 1). A name already present is appended all the same and then raises
    // "Duplicated item: " + name; IndexOf goes on finding the first field of that name.
    TORVSymbolDef& AddField(std::string_view name);
    // Appends a field read from a dictionary or stream as it stands (duplicates allowed; the
    // index keeps the first). Row offsets and index are the caller's to rebuild.
    TORVSymbolDef& AppendField(std::unique_ptr<TORVSymbolDef> field);
    TORVGroupDef& AddGroup(uint8_t kind);
    void RemoveGroupsNotIn(const std::vector<const TORVGroupDef*>& used);
    void Clear();
    // Copies groups and fields; names, version and definition kind come from the source's linked
    // interface when it has one. The copy is not linked.
    void Assign(const TORVCustomSymbolDefs& source);
    // The dictionary interface this list is linked to, or none.
    TORVInterface* Interface() const { return interface_; }

    void LoadFromStream(Stream& stream);
    void SaveToStream(Stream& stream, bool shortForm) const;

    void UpdateRowOffsets();
    void RebuildIndex() const;

    std::string libraryName;
    std::string fullName;
    uint8_t kind = NoKind;
    int32_t definitionVersion = 0;
    uint8_t definitionKind = 0;
    bool modified = true;

private:
    friend class TORVInterface;
    // The linked interface's names, version and definition kind into the stored values.
    void TakeIdentityOf(TORVInterface& linked);

    TORVInterface* interface_ = nullptr;
    std::vector<std::unique_ptr<TORVGroupDef>> groups_;
    std::vector<std::unique_ptr<TORVSymbolDef>> fields_;
    mutable std::unique_ptr<THashList<int32_t>> index_;
};

class TORVSymbolDefs : public TORVCustomSymbolDefs {
public:
    using TORVCustomSymbolDefs::TORVCustomSymbolDefs;
};

} // namespace orv
