// Compiled-in line lookups: 1000 addresses in a module of 500 units, with the unit index and the
// deciphered unit names kept between lookups, and with a fresh index per batch.
#include "crash_report/base/SEncrypt.h"
#include "crash_report/modules/TCompiledDebugData.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace scryer;

constexpr uint32_t kUnits = 500;
constexpr uint32_t kUnitSize = 0x400;
// The number of entries in each unit's line table.
constexpr uint32_t kEntries = 64; // 16 bytes each

// Appends v in little-endian order.
void U32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The name is taken by value, so enciphering it in place leaves the caller's string untouched; the
// length byte written before it is the plain length.
void Name(std::vector<uint8_t>& out, std::string name, const TeaKey& key)
{
    out.push_back(uint8_t(name.size()));
    TeaEncryptBuffer(key, name.data(), name.data(), name.size());
    out.insert(out.end(), name.begin(), name.end());
}

// The unit count comes first, then per unit its enciphered name, the value 10, a start of 0x1000 +
// u * 0x400 (0x1800 for u = 2), the size, the table length and the table bytes.
std::vector<uint8_t> Module(const TeaKey& key)
{
    std::vector<uint8_t> data;
    U32(data, kUnits);
    for (uint32_t u = 0; u < kUnits; ++u) {
        std::vector<uint8_t> table;
        for (uint32_t e = 0; e < kEntries; ++e) {
            // Every eighth entry carries an enciphered procedure name between its two step bytes.
            if (e % 8 == 0) {
                table.push_back(0x3D); // one byte with a name: line +2, address +8
                Name(table, "TUnit" + std::to_string(u) + ".Proc" + std::to_string(e), key);
                table.push_back(0x10); // line +1, address +9
            } else {
                table.push_back(0x0E); // line +1, address +8
            }
        }
        Name(data, "Unit" + std::to_string(u), key);
        U32(data, 10);
        U32(data, 0x1000 + u * kUnitSize);
        U32(data, kUnitSize);
        U32(data, uint32_t(table.size()));
        data.insert(data.end(), table.begin(), table.end());
    }
    return data;
}

std::vector<uint32_t> Addresses()
{
    std::vector<uint32_t> addresses;
    for (uint32_t i = 0; i < 1000; ++i)
        addresses.push_back(0x1000 + (i * 7919u) % (kUnits * kUnitSize));
    return addresses;
}

void BM_ThousandLookupsKeptIndex(benchmark::State& state)
{
    // The same key enciphers the names and is handed to SetKey, so the names can be read back.
    const TeaKey key = DeriveKey("");
    TCompiledDebugData data(Module(key), 6014);
    data.SetKey(key, true);
    const std::vector<uint32_t> addresses = Addresses();
    // One data object serves every iteration, so whatever earlier Locate calls build carries into
    // later batches.
    for (auto _ : state)
        for (uint32_t rva : addresses)
            benchmark::DoNotOptimize(data.Locate(rva, {}));
}
BENCHMARK(BM_ThousandLookupsKeptIndex)->Unit(benchmark::kMillisecond);

void BM_ThousandLookupsFreshIndex(benchmark::State& state)
{
    const TeaKey key = DeriveKey("");
    // The byte image is built once, outside the loop; each iteration still pays for construction,
    // SetKey and the first lookups.
    const std::vector<uint8_t> module = Module(key);
    const std::vector<uint32_t> addresses = Addresses();
    for (auto _ : state) {
        TCompiledDebugData data(module, 6014);
        data.SetKey(key, true);
        for (uint32_t rva : addresses)
            benchmark::DoNotOptimize(data.Locate(rva, {}));
    }
}
BENCHMARK(BM_ThousandLookupsFreshIndex)->Unit(benchmark::kMillisecond);

} // namespace
