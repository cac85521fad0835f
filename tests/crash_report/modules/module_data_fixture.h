// A small writer of module data blocks and compiled-in debug data for the tests: every byte is
// laid out here by hand, independently of the library's readers.
#pragma once

#include "crash_report/base/SEncrypt.h"
#include "crash_report/modules/ModuleDataBlock.h"
#include "crash_report/options/OptionsMagic.h"
#include "crash_report/options/OptionsStream.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace scryer::fixture {

using Bytes = std::vector<uint8_t>;

struct Writer {
    Bytes b;
    Writer& U8(uint32_t v)
    {
        b.push_back(uint8_t(v));
        return *this;
    }
    Writer& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Writer& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Writer& Raw(const Bytes& v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Writer& Raw(const std::string& v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Writer& Date(double d)
    {
        uint8_t raw[8];
        std::memcpy(raw, &d, 8);
        b.insert(b.end(), raw, raw + 8);
        return *this;
    }
};

inline Bytes Deflate(const Bytes& in)
{
    uLongf size = compressBound(uLong(in.size()));
    Bytes out(size);
    compress(out.data(), &size, in.data(), uLong(in.size()));
    out.resize(size);
    return out;
}

inline std::string CurrentOptions()
{
    TScryerModuleOptions options;
    options.SetSmtpServer("mail.invalid");
    std::string bytes;
    options.WriteToStream(bytes);
    return bytes;
}

// A stream of zeros that an older layout reads whole: the block must find what follows it.
inline std::string LegacyOptions(uint16_t version)
{
    std::string zeros(4096, '\0');
    ByteReader reader(zeros);
    OptionsStreamContent content;
    EXPECT_TRUE(ReadOptionsStream(reader, version, content));
    return zeros.substr(0, reader.Position());
}

// Name record of a plain name: XOR below 500, else TEA with `key`.
inline Bytes NameBytes(const std::string& text, uint16_t version, const TeaKey& key)
{
    Bytes raw(text.begin(), text.end());
    if (version < 500)
        for (auto& c : raw)
            c ^= 0xA7;
    else
        TeaEncryptBuffer(key, raw.data(), raw.data(), raw.size());
    return raw;
}

inline Bytes Name(const std::string& text, uint16_t version, const TeaKey& key = DeriveKey(""))
{
    Writer w;
    w.U8(uint32_t(text.size())).Raw(NameBytes(text, version, key));
    return w.b;
}

struct UnitSpec {
    Bytes name;
    uint32_t firstLine, start, size;
    Bytes table;
};

inline Bytes DebugData(const std::vector<UnitSpec>& units)
{
    Writer w;
    w.U32(uint32_t(units.size()));
    for (const auto& u : units)
        w.Raw(u.name).U32(u.firstLine).U32(u.start).U32(u.size).U32(uint32_t(u.table.size())).Raw(u.table);
    return w.b;
}

inline std::array<uint8_t, 4> Check(const std::string& password, uint32_t magic = kOptionsMagic)
{
    std::array<uint8_t, 4> c = {uint8_t(magic), uint8_t(magic >> 8), uint8_t(magic >> 16), uint8_t(magic >> 24)};
    TeaEncryptBuffer(DeriveKey(password), c.data(), c.data(), 4);
    return c;
}

inline Bytes Resource(uint16_t stored, const Bytes& debug, const std::string& password = "", const Bytes& symbols = {},
                      uint32_t magic = kOptionsMagic)
{
    Writer w;
    w.U32(magic).U16(stored).Date(45000.5);
    uint16_t version = ConvertDataVersion(stored);
    if (version >= 6000)
        w.U8(3).U8(1);
    std::string options = version >= 6000 ? CurrentOptions() : LegacyOptions(version);
    Writer data;
    data.U32(uint32_t(debug.size())).Raw(debug);
    if (version >= 500) {
        Bytes compressed = Deflate(Bytes(options.begin(), options.end()));
        auto check = Check(password);
        w.U32(uint32_t(symbols.size())).Raw(symbols).U32(uint32_t(compressed.size())).Raw(compressed);
        w.b.insert(w.b.end(), check.begin(), check.end());
        w.Raw(Deflate(data.b));
    } else {
        Writer rest;
        rest.Raw(options).Raw(data.b);
        w.Raw(version >= 450 ? Deflate(rest.b) : rest.b);
    }
    return w.b;
}

// A unit at 0x1000 from line 100: "TForm.Create" (0x1000-0x100F, frame), ".Paint" (0x1010-0x101F,
// no frame) and "@Helper" (0x1020-0x102F, frame).
inline Bytes ThreeProcedures(uint16_t version, const TeaKey& key, Bytes unitName)
{
    Writer t;
    // Four-byte entry with a name, address step 0 (4095), line step 1: restates the procedure.
    auto zeroStepNamed = [&](const std::string& name) {
        Writer e;
        e.U32(0xFFF00000u | 0x0F);
        Bytes n = Name(name, version, key);
        e.Raw(n);
        return e.b;
    };
    t.Raw(zeroStepNamed("TForm.Create")); // line 100 -> 101, address stays 0x1000
    t.U8(0x1E);                           // line 101 (0x1000-0x100F): +1 line, +16 address
    // line 102 starts at 0x1010, restate ".Paint" with a zero step
    t.Raw(zeroStepNamed(".Paint"));  // line 102 -> 103
    t.U8(0x1E);                      // line 103: 0x1010-0x101F
    t.Raw(zeroStepNamed("@Helper")); // line 104 -> 105
    t.U8(0x0E);                      // line 105: 0x1020-0x1027
    // line 106: 0x1028 to the unit end (0x102F)
    Bytes data = DebugData({{std::move(unitName), 100, 0x1000, 0x30, t.b}});
    if (version >= 405 && version <= 499)
        data.insert(data.begin(), {1, 0, 0, 0, 0x99}); // the skipped blob of those versions
    return data;
}

// The bytes appended to a module file: block (version, date, options, N, data), its length, magic.
inline Bytes EndOfFileBytes(uint16_t stored, const Bytes& debug, double date = 44000.25)
{
    Writer block;
    block.U16(stored).Date(date).Raw(CurrentOptions()).U32(uint32_t(debug.size())).Raw(debug);
    uint32_t length = uint32_t(block.b.size());
    return block.U32(length).U32(kOptionsMagic).b;
}

} // namespace scryer::fixture
