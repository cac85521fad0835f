/*
 * Keeps the interface dictionaries. TORVInterfaces caches up to five TORVInterfaceItem objects,
 * one per library base name. Each item maps upper-case GROUP.INTERFACE keys to TORVInterface
 * records that are read lazily from the dictionary's directory. A lookup runs GetInterface,
 * InternalGetItem, OpenLibrary and LoadDirectory, then FindInterface and LoadHeader; InputDefs and
 * OutputDefs later pull in the field lists through LoadLists. Every read happens inside a
 * Lock/Unlock pair, which opens the stream and records its stamp, and a replaced file is noticed
 * by comparing that stamp with the one the directory was read at.
 */
#include "holm/server/common/dictionary/orvDictionary.h"

#include "holm/server/common/runtime/orvClock.h"

namespace orv {

namespace {

// Read buffer size given to the buffered stream that wraps each opened dictionary.
constexpr int32_t kDictionaryBufferSize = 8196;
// Both waits in OpenDictionary count from the same start, so the 30 s open deadline includes the
// time spent waiting for the file to exist.
constexpr int64_t kWaitForFileMs = 10000;
constexpr int64_t kWaitForOpenMs = 30000;

// Map keys ignore case: "grp.intf" and "GRP.INTF" give the same key, so lookups, renames and
// duplicate checks all go through this.
std::string KeyOf(std::string_view name) { return UpperCase(name); }

} // namespace

// Nested file lock for one scope.
class TORVInterfaceItem::LockScope {
public:
    // Lock() nests, so a scope taken while the item is already locked only raises the count; the
    // stream closes only when the outermost scope ends.
    explicit LockScope(TORVInterfaceItem& item) : item_(item) { item_.Lock(); }
    ~LockScope() { item_.Unlock(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    TORVInterfaceItem& item_;
};

// --- TORVInterface --------------------------------------------------------------------------

TORVInterface::TORVInterface(TORVInterfaceItem& owner, std::string name, int32_t recordOffset, uint8_t hidden)
    : owner_(owner), name_(std::move(name)), recordOffset_(recordOffset), hidden_(hidden)
{
    // The two lists point back at this interface, so TORVCustomSymbolDefs::Assign can take their
    // identity from it through TakeIdentityOf.
    input_.kind = TORVCustomSymbolDefs::InputKind;
    output_.kind = TORVCustomSymbolDefs::OutputKind;
    input_.interface_ = this;
    output_.interface_ = this;
}

// Runs after a header read or a rename so that both lists carry the current names and header
// values; for example, library ABC and name G.I give fullName ABC.G.I.
void TORVInterface::RefreshListNames()
{
    for (TORVCustomSymbolDefs* list : {&input_, &output_}) {
        list->libraryName = owner_.LibraryName();
        list->fullName = owner_.LibraryName() + "." + name_;
        list->definitionVersion = header_.definitionVersion;
        list->definitionKind = header_.definitionKind;
    }
}

void TORVInterface::LoadHeader()
{
    std::lock_guard guard(owner_.cs_);
    // Nothing is read while the owner's LoadDirectory is running, after a first read, or once the
    // interface is held in memory; in the last two cases the header already there stays.
    if (owner_.loading_ || headerLoaded_ || heldInMemory_)
        return;
    // The lock scope opens the stream that File() returns; ReadHeader also fills listsOffset_ for
    // LoadLists.
    TORVInterfaceItem::LockScope lock(owner_);
    DictRecordReader reader(owner_.File(), owner_.version_);
    header_ = reader.ReadHeader(recordOffset_, listsOffset_);
    headerLoaded_ = true;
    RefreshListNames();
}

void TORVInterface::LoadLists()
{
    std::lock_guard guard(owner_.cs_);
    // Once the lists are read, or a field was added by hand, they are never read again, even after
    // the file changes.
    if (listsLoaded_ || heldInMemory_)
        return;
    TORVInterfaceItem::LockScope lock(owner_);
    // Taking the lock above refreshed openedStamp_, so this compares the file now open against the
    // one the directory came from.
    if (owner_.ReplacedSinceLoad()) {
        // The file changed after its directory was read: find this record again in the new one.
        const DictDirectory dir = ReadDictDirectory(owner_.File());
        const DictEntry* entry = nullptr;
        // The first entry with a matching upper-case name wins, as in LoadDirectory.
        for (const DictEntry& e : dir.entries)
            if (!entry && KeyOf(e.name) == KeyOf(name_))
                entry = &e;
        // An entry in a directory of a different version from the one loaded is treated as missing
        // too.
        if (!entry || dir.version != owner_.version_)
            throw TORVInterfaceError("Interface não encontrada:" + name_);
        recordOffset_ = entry->offset;
        // Forces the header to be read again at the new offset below, which also yields the new
        // listsOffset_.
        headerLoaded_ = false;
    }
    DictRecordReader reader(owner_.File(), owner_.version_);
    if (!headerLoaded_) {
        header_ = reader.ReadHeader(recordOffset_, listsOffset_);
        headerLoaded_ = true;
    }
    // ReadLists hands each field it reads to the callback, which appends it through AddInputField
    // or AddOutputField, so the header's output count follows the fields read; cs_ is recursive,
    // so those adds can take it again.
    groupCount_ = reader.ReadLists(listsOffset_, header_, owner_.LibraryName(), input_, output_,
                                   [this](uint8_t kind, std::unique_ptr<TORVSymbolDef> field) {
                                       if (kind == TORVCustomSymbolDefs::InputKind)
                                           AddInputField(std::move(field));
                                       else
                                           AddOutputField(std::move(field));
                                   });
    // Called again because a header read again may have changed the version or kind.
    RefreshListNames();
    listsLoaded_ = true;
    // From here on this interface ignores later file changes.
    heldInMemory_ = true;
}

// The returned reference lives only as long as the interface, and LoadDirectory destroys every
// interface when it clears the map.
TORVCustomSymbolDefs& TORVInterface::InputDefs()
{
    LoadLists();
    return input_;
}

TORVCustomSymbolDefs& TORVInterface::OutputDefs()
{
    LoadLists();
    return output_;
}

// Keys are compared, so a change that only alters case keeps the map entry and just updates name_.
void TORVInterface::Rename(const std::string& name)
{
    std::lock_guard guard(owner_.cs_);
    auto& interfaces = owner_.interfaces_;
    const std::string oldKey = KeyOf(name_), newKey = KeyOf(name);
    if (newKey != oldKey) {
        if (interfaces.count(newKey))
            throw TORVInterfaceError("Duplicated item: " + name);
        // extract moves the node out without destroying the owned interface, so this object
        // survives its own re-keying; a node under the old key that belongs to another interface
        // is put back unchanged.
        auto entry = interfaces.extract(oldKey);
        if (!entry.empty() && entry.mapped().get() == this) {
            entry.key() = newKey;
            interfaces.insert(std::move(entry));
        } else if (!entry.empty()) {
            interfaces.insert(std::move(entry));
        }
    }
    name_ = name;
    RefreshListNames();
}

// A null field becomes a blank one owned by the list, with the list's kind. This only appends.
TORVSymbolDef& TORVInterface::AddField(TORVCustomSymbolDefs& list, std::unique_ptr<TORVSymbolDef> field)
{
    if (!field)
        field = std::make_unique<TORVSymbolDef>(&list, list.kind);
    heldInMemory_ = true;
    modified_ = true;
    return list.AppendField(std::move(field));
}

TORVSymbolDef& TORVInterface::AddInputField(std::unique_ptr<TORVSymbolDef> field)
{
    std::lock_guard guard(owner_.cs_);
    return AddField(input_, std::move(field));
}

TORVSymbolDef& TORVInterface::AddOutputField(std::unique_ptr<TORVSymbolDef> field)
{
    std::lock_guard guard(owner_.cs_);
    TORVSymbolDef& added = AddField(output_, std::move(field));
    // For example, three output fields set outputCount to 3; the count is stored as uint16_t.
    header_.outputCount = static_cast<uint16_t>(output_.Count());
    return added;
}

// --- TORVInterfaceItem ----------------------------------------------------------------------

TORVInterfaceItem::TORVInterfaceItem(TDictionaryPlatform& platform, TORVInterfaces* cache)
    : platform_(platform), cache_(cache)
{
}

// The watcher stops first so no change event runs on a dying item; an outstanding Lock is undone
// once, whatever its nesting depth.
TORVInterfaceItem::~TORVInterfaceItem()
{
    StopWatcher();
    interfaces_.clear();
    if (lockCount_ > 0) {
        stream_.reset();
        platform_.ReleaseLock();
    }
}

void TORVInterfaceItem::OpenLibrary(const std::string& library)
{
    std::lock_guard guard(cs_);
    // A request equal to the last name asked for, or to the open file's base name, returns without
    // a file search.
    if (library == lastName_ || library == baseName_)
        return;
    lastName_ = library;
    const std::string path = platform_.FindLibraryFile(library);
    // Paths are compared without case, so another name that resolves to the same file keeps the
    // loaded directory and watcher.
    if (!SameTextAscii(path, path_)) {
        path_ = path;
        baseName_ = ExtractBaseName(path);
        // The directory must be loaded before the watcher starts, because the Lock inside
        // LoadDirectory sets fromResource_, which StartWatcher checks.
        LoadDirectory();
        StartWatcher(path);
    }
}

// Rebuilding destroys every TORVInterface held before, including lists held in memory and any
// references that callers kept.
void TORVInterfaceItem::LoadDirectory()
{
    std::lock_guard guard(cs_);
    LockScope lock(*this);
    // While loading_ is set, LoadHeader does nothing.
    loading_ = true;
    try {
        interfaces_.clear();
        DictDirectory dir = ReadDictDirectory(File());
        version_ = dir.version;
        for (DictEntry& e : dir.entries) {
            std::string key = KeyOf(e.name);
            // For a repeated name only its first entry is kept.
            if (!interfaces_.count(key))
                interfaces_.emplace(std::move(key),
                                    std::make_unique<TORVInterface>(*this, std::move(e.name), e.offset, e.hidden));
        }
        // openedStamp_ was set by the Lock above, which ties the directory to the exact file it
        // was read from.
        loadedStamp_ = openedStamp_;
    } catch (...) {
        // On any failure the item is left with no interfaces and a reset stamp, and the error goes
        // on to the caller.
        interfaces_.clear();
        loadedStamp_ = FileStamp{};
        loading_ = false;
        throw;
    }
    loading_ = false;
}

// For "abc.grp.intf" this opens library abc, then looks up the key GRP.INTF.
TORVInterface& TORVInterfaceItem::FindInterface(std::string_view fullName)
{
    const InterfaceName n = SplitInterfaceName(fullName);
    OpenLibrary(n.library);
    std::lock_guard guard(cs_);
    // Checks for a replaced file before the lookup, so a stale map is not searched.
    ReloadIfReplaced();
    const auto found = interfaces_.find(KeyOf(n.Key()));
    if (found == interfaces_.end())
        throw TORVInterfaceError("Interface não encontrada:" + n.Key());
    found->second->LoadHeader();
    return *found->second;
}

std::vector<TORVInterface*> TORVInterfaceItem::Interfaces()
{
    std::lock_guard guard(cs_);
    ReloadIfReplaced();
    std::vector<TORVInterface*> list;
    list.reserve(interfaces_.size());
    for (const auto& entry : interfaces_)
        list.push_back(entry.second.get());
    return list;
}

void TORVInterfaceItem::ReloadIfReplaced()
{
    // This is a cheap check by path first. For a resource the loaded stamp is reused, so nothing
    // happens; a size below zero also skips the reload.
    const FileStamp now = fromResource_ ? loadedStamp_ : platform_.StampOfPath(path_);
    if (now.size >= 0 && !(now == loadedStamp_)) {
        LockScope lock(*this);
        // Only the stamp of the file actually opened under the lock decides whether to read it
        // again.
        if (ReplacedSinceLoad())
            LoadDirectory();
    }
}

void TORVInterfaceItem::Lock()
{
    std::lock_guard guard(cs_);
    // Only the outermost call takes the machine-wide lock and opens the stream.
    if (lockCount_ > 0) {
        ++lockCount_;
        return;
    }
    platform_.AcquireLock();
    try {
        std::unique_ptr<Stream> opened = OpenDictionary();
        // A resource's stamp is its size with a zero second part.
        openedStamp_ = fromResource_ ? FileStamp{opened->Size(), 0} : platform_.StampOf(*opened);
        stream_ = std::make_unique<TorvBufferedStream>(opened.release(), kDictionaryBufferSize, true);
    } catch (...) {
        // If the open fails, the machine-wide lock is released again and lockCount_ stays 0, so
        // the next Lock starts over.
        platform_.ReleaseLock();
        throw;
    }
    lockCount_ = 1;
}

void TORVInterfaceItem::Unlock()
{
    std::lock_guard guard(cs_);
    // An Unlock with nothing locked does nothing.
    if (lockCount_ == 0 || --lockCount_ > 0)
        return;
    stream_.reset(); // closed, so that other processes may replace the file
    platform_.ReleaseLock();
}

std::unique_ptr<Stream> TORVInterfaceItem::OpenDictionary()
{
    // A resource named by the upper-case base name takes precedence over any file on disk.
    if (auto resource = platform_.OpenResource(UpperCase(baseName_))) {
        fromResource_ = true;
        return resource;
    }
    fromResource_ = false;
    // The file may be in the middle of being replaced: wait for it to exist, then to open.
    Clock& clock = CurrentClock();
    const int64_t start = clock.MonotonicMs();
    // Polls once a second for the file to appear. A file that never appears costs 10 s here, then
    // the open loop retries until 30 s from the start before throwing.
    while (!platform_.FileExists(path_) && clock.MonotonicMs() - start < kWaitForFileMs)
        clock.Sleep(1000);
    for (;;) {
        // Every open failure is swallowed and retried a second later.
        try {
            return platform_.OpenFile(path_);
        } catch (const std::exception&) {
        }
        if (clock.MonotonicMs() - start > kWaitForOpenMs)
            throw TORVInterfaceError("Não foi possível abrir " + path_);
        clock.Sleep(1000);
    }
}

// A resource never counts as replaced.
bool TORVInterfaceItem::ReplacedSinceLoad() { return !fromResource_ && !(openedStamp_ == loadedStamp_); }

void TORVInterfaceItem::StartWatcher(const std::string& path)
{
    // Watching the same path again keeps the existing watcher; a resource gets none, so file
    // events never reload it.
    if (watcher_ && SameTextAscii(watcher_->Path(), path))
        return;
    StopWatcher();
    if (!fromResource_)
        watcher_ = platform_.StartWatcher(path, [this] { FileChanged(); });
}

void TORVInterfaceItem::StopWatcher()
{
    if (watcher_) {
        watcher_->Stop();
        watcher_.reset();
    }
}

void TORVInterfaceItem::FileChanged()
{
    // Takes the cache's mutex before the item's, the same order GetInterface uses, so a change
    // event and a lookup cannot wait on each other.
    std::unique_lock<std::recursive_mutex> cacheLock;
    if (cache_)
        cacheLock = std::unique_lock(cache_->Mutex());
    std::lock_guard guard(cs_);
    const FileStamp now = platform_.StampOfPath(path_);
    // Does nothing for an unopened item, a resource, an empty or missing file, or a stamp equal to
    // the one loaded.
    if (path_.empty() || fromResource_ || now.size <= 0 || now == loadedStamp_)
        return;
    LoadDirectory();
    // OnReload runs while both locks are still held.
    if (cache_ && cache_->OnReload)
        cache_->OnReload(*this);
}

// --- TORVInterfaces -------------------------------------------------------------------------

TORVInterfaces& TORVInterfaces::Instance()
{
    // A function-local static, built on first call with the default platform; C++ makes that
    // initialisation thread-safe.
    static TORVInterfaces cache;
    return cache;
}

TORVInterfaces::TORVInterfaces(TDictionaryPlatform& platform) : platform_(&platform) {}

TORVInterfaces::~TORVInterfaces()
{
    try {
        // An exception from Clear is reported rather than let out of the destructor.
        Clear();
    } catch (const std::exception&) {
        IntfMessageBox("", "Erro liberando lista de interfaces");
    }
}

TORVInterface& TORVInterfaces::GetInterface(std::string_view fullName)
{
    std::lock_guard guard(cs_);
    const InterfaceName n = SplitInterfaceName(fullName);
    // The item is picked by the library part; FindInterface splits the full name again itself.
    return InternalGetItem(n.library).FindInterface(fullName);
}

TORVInterfaceItem& TORVInterfaces::InternalGetItem(const std::string& library)
{
    std::lock_guard guard(cs_);
    const std::string base = ExtractBaseName(library);
    // Items match on the library's base name, ignoring case.
    for (auto& item : items_)
        if (SameTextAscii(item->BaseName(), base))
            return *(last_ = item.get());
    auto item = std::make_unique<TORVInterfaceItem>(*platform_, this);
    // OpenLibrary runs before the item is stored, so if it throws, the unique_ptr frees the item
    // and the cache is unchanged.
    item->OpenLibrary(library); // a dictionary that fails to open is not kept
    last_ = item.get();
    // With five items stored, the one with the fewest interfaces is replaced: counts 12, 3, 7, 3,
    // 9 pick index 1, the first of the tied items.
    if (items_.size() < static_cast<size_t>(kMaxItems)) {
        items_.push_back(std::move(item));
    } else {
        size_t smallest = 0;
        for (size_t i = 1; i < items_.size(); ++i)
            if (items_[i]->InterfaceCount() < items_[smallest]->InterfaceCount())
                smallest = i;
        // Replacing an item destroys it with every TORVInterface it held, so references taken from
        // it go stale.
        items_[smallest] = std::move(item);
    }
    return *last_;
}

void TORVInterfaces::Clear()
{
    std::lock_guard guard(cs_);
    items_.clear();
    last_ = nullptr;
}

void TORVInterfaces::SetPlatform(TDictionaryPlatform& platform)
{
    std::lock_guard guard(cs_);
    // The items were opened through the old platform, so all of them are dropped before the
    // switch.
    Clear();
    platform_ = &platform;
}

// --- Definitions by name --------------------------------------------------------------------

TORVCustomSymbolDefs::TORVCustomSymbolDefs(TORVInterface& linked, uint8_t listKind) : interface_(&linked)
{
    kind = listKind;
    // This reads the linked interface's header if needed, to copy its names, version and kind.
    TakeIdentityOf(linked);
}

void TORVCustomSymbolDefs::TakeIdentityOf(TORVInterface& linked)
{
    linked.LoadHeader();
    libraryName = linked.Owner().LibraryName();
    fullName = libraryName + "." + linked.Name();
    definitionVersion = linked.Header().definitionVersion;
    definitionKind = linked.Header().definitionKind;
}

// Declared with the definitions (orvintf.h); made here, where the dictionaries are.
TORVCustomSymbolDefs::TORVCustomSymbolDefs(std::string_view fullName, uint8_t listKind)
{
    kind = listKind;
    TORVInterfaces& cache = TORVInterfaces::Instance();
    // The cache mutex is held across the lookup and the copy, so a reload or an eviction cannot
    // destroy the interface in between.
    std::lock_guard guard(cache.Mutex());
    TORVInterface& found = cache.GetInterface(fullName);
    // Any other kind leaves the list empty, with only its kind set.
    if (listKind == InputKind)
        Assign(found.InputDefs());
    else if (listKind == OutputKind)
        Assign(found.OutputDefs());
}

} // namespace orv
