// The mapping is created with a security descriptor that admits only this process's user, and a
// reader accepts only such a mapping: the name is predictable, so another program could have made
// one first and filled it. A mapping that already exists when the module publishes is left alone
// unless it is the one this module made. The stored size is checked against the mapped view before
// anything is copied.
#include "crash_report/options/SharedOptionsMapping.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace scryer {
namespace {

HANDLE g_mapping = nullptr;
void* g_view = nullptr;
std::string g_name;
// Mappings are made with room to spare (the paging file commits pages only when touched), so that a
// republish with longer texts still fits one another module holds open.
constexpr DWORD kSharedOptionsRoom = 64 * 1024;

// The current user's SID, copied into owned memory.
bool CurrentUserSid(std::vector<unsigned char>& sid)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    const bool ok = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!ok)
        return false;
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(user))
        return false;
    sid.assign(static_cast<unsigned char*>(user), static_cast<unsigned char*>(user) + GetLengthSid(user));
    return true;
}

// A descriptor whose list grants everything to the user and nothing to anyone else.
struct OwnerOnlyDescriptor {
    std::vector<unsigned char> sid;
    std::vector<unsigned char> acl;
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;

    bool Build()
    {
        if (!CurrentUserSid(sid))
            return false;
        acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
        auto* list = reinterpret_cast<ACL*>(acl.data());
        if (!InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION) ||
            !AddAccessAllowedAce(list, ACL_REVISION, FILE_MAP_ALL_ACCESS | READ_CONTROL, sid.data()) ||
            !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorOwner(&descriptor, sid.data(), FALSE) ||
            !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE))
            return false;
        attributes = {sizeof attributes, &descriptor, FALSE};
        return true;
    }
};

// The mapping's access list admits exactly one user, ours.
bool IsOwnerOnly(HANDLE mapping)
{
    std::vector<unsigned char> sid;
    if (!CurrentUserSid(sid))
        return false;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(mapping, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    void* ace = nullptr;
    if (dacl && dacl->AceCount == 1 && GetAce(dacl, 0, &ace)) {
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        ours = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
               EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid.data());
    }
    LocalFree(descriptor);
    return ours;
}

std::string NameFor(uint32_t moduleHandle) { return SharedOptionsMappingName(GetCurrentProcessId(), moduleHandle); }

} // namespace

bool PublishSharedOptions(uint32_t moduleHandle, const std::string& data)
{
    // The new mapping is made before the old one is let go: a module that still holds ours open
    // keeps it alive under the same name, and it is then rewritten in place.
    const std::string name = NameFor(moduleHandle);
    const bool oursByThatName = g_mapping && g_name == name;
    OwnerOnlyDescriptor security;
    if (!security.Build())
        return false;
    const DWORD size = static_cast<DWORD>(data.size() + 4);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &security.attributes, PAGE_READWRITE, 0,
                                        std::max<DWORD>(size, kSharedOptionsRoom), name.c_str());
    if (!mapping)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS && !oursByThatName) { // the name is someone else's
        CloseHandle(mapping);
        return false;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    MEMORY_BASIC_INFORMATION region;
    if (!view || VirtualQuery(view, &region, sizeof region) != sizeof region || region.RegionSize < size) {
        if (view)
            UnmapViewOfFile(view);
        CloseHandle(mapping);
        return false;
    }
    const uint32_t stored = static_cast<uint32_t>(data.size());
    std::memcpy(view, &stored, 4);
    std::memcpy(static_cast<char*>(view) + 4, data.data(), data.size());
    CloseSharedOptions();
    g_mapping = mapping;
    g_view = view;
    g_name = name;
    return true;
}

bool FetchSharedOptions(uint32_t moduleHandle, std::string& data)
{
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | READ_CONTROL, FALSE, NameFor(moduleHandle).c_str());
    if (!mapping)
        return false;
    bool ok = false;
    if (IsOwnerOnly(mapping)) {
        if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
            MEMORY_BASIC_INFORMATION region;
            uint32_t stored = 0;
            if (VirtualQuery(view, &region, sizeof region) == sizeof region && region.RegionSize >= 4) {
                std::memcpy(&stored, view, 4);
                if (stored <= region.RegionSize - 4) {
                    data.assign(static_cast<const char*>(view) + 4, stored);
                    ok = true;
                }
            }
            UnmapViewOfFile(view);
        }
    }
    CloseHandle(mapping);
    return ok;
}

void CloseSharedOptions()
{
    if (g_view)
        UnmapViewOfFile(g_view);
    if (g_mapping)
        CloseHandle(g_mapping);
    g_view = nullptr;
    g_mapping = nullptr;
    g_name.clear();
}

} // namespace scryer
