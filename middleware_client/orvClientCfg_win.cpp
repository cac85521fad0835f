// The client's settings on Windows: the registry key, and the program's folder from its module.
#include "middleware_client/orvClientCfg.h"

#include "holm/server/common/runtime/orvScopedHandle_win.h"

#include <algorithm>

#include <windows.h>

namespace orv {

namespace {

// Reads values from one open registry key; an empty key_ makes every read absent.
class RegistrySettings : public SettingsSource {
public:
    explicit RegistrySettings(RegistryKey key) : key_(std::move(key)) {}

    std::optional<std::string> ReadText(const std::string& key) override
    {
        DWORD type = 0;
        std::string data;
        if (!Query(key, type, data))
            return std::nullopt;
        // A four-byte REG_DWORD is returned as signed decimal text, so 0xFFFFFFFF reads as "-1". A
        // REG_DWORD of any other size fails the string check below and reads as absent.
        if (type == REG_DWORD && data.size() == 4)
            return std::to_string(static_cast<int32_t>(Dword(data)));
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return std::nullopt;
        // The text stops at the first NUL in the data, or runs to its end when there is none.
        return data.substr(0, data.find('\0'));
    }

    std::optional<int64_t> ReadNumber(const std::string& key) override
    {
        DWORD type = 0;
        std::string data;
        if (!Query(key, type, data))
            return std::nullopt;
        if (type == REG_DWORD && data.size() == 4)
            return static_cast<int32_t>(Dword(data));
        return SettingsSource::ReadNumber(key);
    }

private:
    static uint32_t Dword(const std::string& data)
    {
        // Bytes are taken least significant first: 10 27 00 00 (hex) give 0x2710 = 10000. The top
        // byte is widened to uint32_t before its shift of 24.
        return static_cast<uint8_t>(data[0]) | static_cast<uint8_t>(data[1]) << 8 |
               static_cast<uint8_t>(data[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(data[3])) << 24;
    }

    bool Query(const std::string& key, DWORD& type, std::string& data)
    {
        if (!key_)
            return false;
        DWORD size = 0;
        // The first call, with no buffer, asks only for the size; values over 65536 bytes count as
        // absent.
        if (RegQueryValueExA(key_.Get(), key.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size > 65536)
            return false;
        data.assign(size, '\0');
        if (RegQueryValueExA(key_.Get(), key.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
            ERROR_SUCCESS)
            return false;
        // The second call reports the size it wrote, which can differ from the first; min keeps
        // the resize within the buffer.
        data.resize(std::min<size_t>(size, data.size()));
        return true;
    }

    RegistryKey key_;
};

} // namespace

std::unique_ptr<SettingsSource> OpenRegistrySettings(const std::string& keyPath)
{
    RegistryKey root;
    // Only failing to create the base key returns nullptr. A CLIENT subkey that cannot be opened
    // still yields a source.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, root.Put(),
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    RegistryKey client;
    if (RegOpenKeyExA(root.Get(), "CLIENT", 0, KEY_READ, client.Put()) != ERROR_SUCCESS)
        client.Release();
    return std::make_unique<RegistrySettings>(std::move(client));
}

std::string ProgramFolder()
{
    char path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A return equal to the buffer size means a truncated path, which is dropped, giving an empty
    // folder. C:\App\prog.exe gives C:\App.
    std::string file(path, n < sizeof path ? n : 0);
    size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

} // namespace orv
