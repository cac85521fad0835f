// Interface dictionaries: the process-wide cache (TORVInterfaces) of open dictionaries
// (TORVInterfaceItem, one per library), each a lazily read directory of interfaces
// (TORVInterface) whose headers and field lists are read on first use. A dictionary comes from
// the program's ORVFILE resource, the file beside the program or the search path, is read under
// the machine-wide lock, and is watched for replacement; a change reloads it only while the main
// thread serves its messages.
#pragma once

#include "holm/server/common/dictionary/orvDictFile.h"
#include "holm/server/common/dictionary/orvDictPlatform.h"
#include "holm/server/common/streams/orvStreams.h"
#include "holm/server/common/dictionary/orvintf.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

class TORVInterfaceItem;

class TORVInterface {
public:
    TORVInterface(TORVInterfaceItem& owner, std::string name, int32_t recordOffset, uint8_t hidden);

    const std::string& Name() const { return name_; } // GROUP.INTERFACE as stored
    int32_t RecordOffset() const { return recordOffset_; }
    TORVInterfaceItem& Owner() const { return owner_; }
    // Reads the header once (nothing while its dictionary is loading or once held in memory).
    void LoadHeader();
    // Reads both field lists once; afterwards the interface is held in memory.
    void LoadLists();
    TORVCustomSymbolDefs& InputDefs();
    TORVCustomSymbolDefs& OutputDefs();
    // Gives the interface another GROUP.INTERFACE name and re-keys it in its dictionary; a name
    // another interface there already has raises "Duplicated item: " + name.
    void Rename(const std::string& name);
    // A new field (none given: a blank one) at the end of that list, as the list reader adds each
    // field it reads. The interface is then held in memory (never read from the file again) and
    // modified; the output variant brings the output count up to date. Row offsets and the name
    // index are the caller's to rebuild.
    TORVSymbolDef& AddInputField(std::unique_ptr<TORVSymbolDef> field = nullptr);
    TORVSymbolDef& AddOutputField(std::unique_ptr<TORVSymbolDef> field = nullptr);
    const DictHeader& Header() const { return header_; }
    int32_t GroupCount() const { return groupCount_; }
    bool HeaderLoaded() const { return headerLoaded_; }
    bool HeldInMemory() const { return heldInMemory_; }
    bool Modified() const { return modified_; }
    uint8_t Hidden() const { return hidden_; }

private:
    friend class TORVInterfaceItem;
    void RefreshListNames();
    TORVSymbolDef& AddField(TORVCustomSymbolDefs& list, std::unique_ptr<TORVSymbolDef> field);

    TORVInterfaceItem& owner_;
    std::string name_;
    int32_t recordOffset_;
    int64_t listsOffset_ = 0;
    uint8_t hidden_;
    DictHeader header_;
    int32_t groupCount_ = 0;
    TORVCustomSymbolDefs input_;
    TORVCustomSymbolDefs output_;
    bool headerLoaded_ = false;
    bool listsLoaded_ = false;
    bool heldInMemory_ = false;
    bool modified_ = false;
};

class TORVInterfaceItem {
public:
    // cache: the owner whose lock and reload event a file change uses (none for a free item).
    explicit TORVInterfaceItem(TDictionaryPlatform& platform, class TORVInterfaces* cache = nullptr);
    ~TORVInterfaceItem();
    TORVInterfaceItem(const TORVInterfaceItem&) = delete;
    TORVInterfaceItem& operator=(const TORVInterfaceItem&) = delete;

    // Finds the library's file and reads its directory unless it is the one already open.
    void OpenLibrary(const std::string& library);
    void LoadDirectory();
    // The interface of LIBRARY.GROUP.INTERFACE with its header read; a missing one raises
    // "Interface não encontrada:" + GROUP.INTERFACE as the caller wrote it.
    TORVInterface& FindInterface(std::string_view fullName);
    // The directory's entries as registered interfaces (hidden ones of version 17 and later are
    // not registered), in the order of their upper-case names; headers are not read.
    std::vector<TORVInterface*> Interfaces();
    // Nested: the first takes the machine-wide lock and opens the dictionary, the last closes it
    // and releases the lock.
    void Lock();
    void Unlock();
    // The watcher's change event (main thread): a dictionary whose file changed is read anew.
    void FileChanged();

    const std::string& Path() const { return path_; }
    const std::string& BaseName() const { return baseName_; }
    // The library name that completes field reference names: the file's base name.
    const std::string& LibraryName() const { return baseName_; }
    bool FromResource() const { return fromResource_; }
    int32_t Version() const { return version_; }
    int32_t InterfaceCount() const { return static_cast<int32_t>(interfaces_.size()); }
    bool Watching() const { return watcher_ != nullptr; }

private:
    friend class TORVInterface;
    class LockScope;

    // The resource, else the file (waiting for it to appear and to open; 10 s + 30 s in all).
    std::unique_ptr<Stream> OpenDictionary();
    // After opening: a file that is not the one the directory came from is read anew.
    bool ReplacedSinceLoad();
    // Before the directory is used: a file replaced since it was read is read anew (one that
    // vanished leaves what is already in memory usable).
    void ReloadIfReplaced();
    void StartWatcher(const std::string& path);
    void StopWatcher();
    Stream& File() { return *stream_; }

    TDictionaryPlatform& platform_;
    TORVInterfaces* cache_;
    std::recursive_mutex cs_;
    std::string path_;
    std::string baseName_;
    std::string lastName_;
    bool fromResource_ = false;
    int32_t version_ = kDictCurrentVersion;
    std::unique_ptr<TorvBufferedStream> stream_;
    FileStamp openedStamp_;
    FileStamp loadedStamp_;
    int32_t lockCount_ = 0;
    bool loading_ = false;
    std::map<std::string, std::unique_ptr<TORVInterface>> interfaces_; // by upper-case GROUP.INTERFACE
    std::unique_ptr<TFileWatcher> watcher_;
};

class TORVInterfaces {
public:
    static constexpr int32_t kMaxItems = 5;

    // The process's cache (made at first use).
    static TORVInterfaces& Instance();

    explicit TORVInterfaces(TDictionaryPlatform& platform = SystemDictionaryPlatform());
    ~TORVInterfaces();

    // The interface of a full name (header read). Callers that go on using it hold Mutex().
    TORVInterface& GetInterface(std::string_view fullName);
    TORVInterfaceItem& InternalGetItem(const std::string& library);
    std::recursive_mutex& Mutex() { return cs_; }

    int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
    TORVInterfaceItem& Item(int32_t i) { return *items_.at(static_cast<size_t>(i)); }
    TORVInterfaceItem* LastItem() const { return last_; }
    // Drops every open dictionary (tests, and a platform change).
    void Clear();
    void SetPlatform(TDictionaryPlatform& platform);
    TDictionaryPlatform& Platform() { return *platform_; }

    // Fired on the main thread after a dictionary was read anew because its file changed.
    std::function<void(TORVInterfaceItem&)> OnReload;

private:
    std::recursive_mutex cs_;
    TDictionaryPlatform* platform_;
    std::vector<std::unique_ptr<TORVInterfaceItem>> items_;
    TORVInterfaceItem* last_ = nullptr;
};

} // namespace orv
