// Reader of TD32 symbol data: the trailer and start signatures, then the chain of subsection
// directories, whose entries go to one handler per subsection kind. Directory chains are followed
// once each, every table is bounded by its subsection, and any malformed piece fails the parse.
#pragma once

#include "crash_report/base/ByteView.h"
#include "crash_report/base/OwningList.h"
#include "crash_report/modules/debuginfo/TD32Symbols.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scryer {

class TSLTD32InfoParser {
public:
    // `data` must outlive the parser. Parsing is a separate step, so the handlers of a derived
    // class are the ones that run.
    explicit TSLTD32InfoParser(std::span<const uint8_t> data);
    virtual ~TSLTD32InfoParser() = default;
    TSLTD32InfoParser(const TSLTD32InfoParser&) = delete;
    TSLTD32InfoParser& operator=(const TSLTD32InfoParser&) = delete;

    // Start of the TD32 data inside `data`: the trailer holds a signature and the distance back to a
    // start signature; both signatures are FB09 or FB0A. False when the data is not TD32.
    static bool IsValidData(std::span<const uint8_t> data, size_t* start = nullptr);

    // The signatures held and no parse has failed.
    bool ValidFormat() const { return valid_; }
    bool Parse();
    // "Assertion failure" when a directory declared entries of a size other than 12.
    const std::string& ParseError() const { return error_; }

    // Names are numbered from 1; 0 and unknown indexes give the empty text.
    const std::string& Names(uint32_t index) const;
    const TObjectListEx<TSLModuleInfo>& Modules() const { return modules_; }
    const TObjectListEx<TSLSourceModuleInfo>& SourceModules() const { return sourceModules_; }
    const TObjectListEx<TSLSymbolInfo>& Symbols() const { return symbols_; }

protected:
    virtual bool AnalyzeNames(const ByteView& subsection);
    virtual bool AnalyzeSymbols(const ByteView& subsection);
    virtual bool AnalyzeModule(const ByteView& subsection);
    virtual bool AnalyzeSourceModules(const ByteView& subsection);

private:
    bool WalkDirectories();
    bool AnalyzeSubsection(uint16_t type, const ByteView& subsection);
    // Directory entries may point at the same bytes many times: the records kept in all are bounded
    // by the size of the data, so hostile data cannot make the parse quadratic.
    bool Spend(uint64_t records);

    ByteView data_;
    bool valid_ = false;
    std::string error_;
    uint64_t budget_ = 0;
    std::vector<std::string> names_;
    TObjectListEx<TSLModuleInfo> modules_;
    TObjectListEx<TSLSourceModuleInfo> sourceModules_;
    TObjectListEx<TSLSymbolInfo> symbols_;
};

} // namespace scryer
