// Template expansion. A template is the mnemonic padded to 8 characters followed by operands:
//   #MSF  operand: addressing method M, size S, flag F (blank, j = jump target, c = call target)
//   @c2   next byte selects an entry of the 0F map;  @ca..@ch  x87 escape D8..DF
//   @g? @h?  group entry selected by the ModRM reg field
//   @p?   segment override (?s), @sa / @so address / operand size 16, @rl @rn @rr lock/repne/rep;
//         each continues with the next byte
//   @e?   "e?" with 32-bit operands, "?" with 16-bit; @o2 @o4 @o8 size suffix b/w, w/d, d/q
//   @n0 @n1 @n2  cbw/cwde, cwd/cdq, jcxz/jecxz
//   ^n    copy the next n characters as they stand
//   %c    undefined opcode;  %sS  place of the size keyword of a memory operand of size S
// Operand texts (including callback names) go straight to the output and are never rescanned.
#include "crash_report/disasm/TDisAsm.h"

#include "crash_report/disasm/DisAsmTables.h"

#include <cstring>

namespace scryer {

namespace {

constexpr size_t kMaxInstruction = 15;

const char* const kReg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const kReg16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char* const kReg32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const kSegments[6] = {"es", "cs", "ss", "ds", "fs", "gs"};
const char* const kBase16[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};

void AppendHex(std::string& out, uint64_t value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        out += kDigits[(value >> (4 * i)) & 0xF];
}

std::string Hex(uint64_t value, int digits)
{
    std::string s = "$";
    AppendHex(s, value, digits);
    return s;
}

// "+$05" / "-$10", two digits per byte.
std::string SignedHex(int64_t value, int bytes)
{
    std::string s = value < 0 ? "-$" : "+$";
    AppendHex(s, static_cast<uint64_t>(value < 0 ? -value : value), bytes * 2);
    return s;
}

void Apply(const DisAsmHook& hook, uint32_t value, std::string& text)
{
    if (hook.call)
        hook.call(hook.user, value, text);
}

class Decoder {
public:
    Decoder(const TDisAsm& owner, const uint8_t* bytes, size_t avail, uint32_t va)
        : owner_(owner), bytes_(bytes), limit_(avail < kMaxInstruction ? avail : kMaxInstruction), va_(va)
    {
    }

    DisAsmResult Run()
    {
        DisAsmResult r;
        if (limit_ == 0) {
            r.text = "???";
            r.defined = false;
            return r;
        }
        uint8_t first = 0;
        Fetch(first);
        Expand(kOpcodeTemplates[first]);
        if (broken_) {
            pos_ = 1; // the structure could not be read: list the first byte alone
            undefined_ = true;
        }
        r.length = pos_;
        if (undefined_) {
            r.defined = false;
            r.text = "DB      $";
            AppendHex(r.text, bytes_[0], 2);
            for (size_t i = 1; i < pos_; ++i) {
                r.text += ", $";
                AppendHex(r.text, bytes_[i], 2);
            }
            r.text += "  //";
            return r;
        }
        InsertSizeKeywords();
        while (!out_.empty() && out_.back() == ' ')
            out_.pop_back();
        r.text = prefix_ ? WithPrefix() : out_;
        return r;
    }

private:
    bool Stopped() const { return undefined_ || broken_; }

    bool Fetch(uint8_t& b)
    {
        if (pos_ >= limit_)
            return false;
        b = bytes_[pos_++];
        return true;
    }

    // A byte that selects the template: without it nothing can be decoded.
    bool FetchStructural(uint8_t& b)
    {
        if (!Fetch(b))
            broken_ = true;
        return !broken_;
    }

    // Little-endian value of `n` bytes; false (and the length cut at the buffer's end) when
    // the bytes are not there.
    bool FetchValue(int n, uint32_t& v)
    {
        if (pos_ + n > limit_) {
            pos_ = limit_;
            return false;
        }
        v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += n;
        return true;
    }

    bool ReadModRM()
    {
        if (modrm_ < 0) {
            uint8_t b = 0;
            if (!FetchStructural(b))
                return false;
            modrm_ = b;
        }
        return true;
    }
    int Mod() const { return modrm_ >> 6; }
    int Reg() const { return (modrm_ >> 3) & 7; }
    int RM() const { return modrm_ & 7; }

    int SizeBytes(char size) const
    {
        switch (size) {
        case 'b': return 1;
        case 'w': return 2;
        case 'd': return 4;
        case 'q': return 8;
        case 't': return 10;
        case 's': return 6;
        case 'v': return op16_ ? 2 : 4;
        case 'c': return op16_ ? 1 : 2;
        case 'a': return op16_ ? 4 : 8;
        case 'p': return op16_ ? 4 : 6;
        default: return 0;
        }
    }

    std::string Register(char size, int n) const
    {
        switch (SizeBytes(size)) {
        case 1: return kReg8[n];
        case 2: return kReg16[n];
        case 4: return kReg32[n];
        default: return "???";
        }
    }

    void Expand(const char* t)
    {
        while (*t && !Stopped()) {
            const size_t left = std::strlen(t);
            if (t[0] == '#' && left >= 4) {
                Operand(t[1], t[2], t[3]);
                t += 4;
            } else if (t[0] == '@' && left >= 3) {
                Escape(t[1], t[2]);
                t += 3;
            } else if (t[0] == '^' && left >= 2) {
                size_t n = static_cast<size_t>(t[1] - '0');
                n = n > left - 2 ? left - 2 : n;
                out_.append(t + 2, n);
                t += 2 + n;
            } else if (t[0] == '%' && left >= 2 && t[1] == 'c') {
                undefined_ = true;
            } else if (t[0] == '%' && left >= 3 && t[1] == 's') {
                if (marks_ < kMaxMarks)
                    marks_at_[marks_++] = {out_.size(), t[2]};
                t += 3;
            } else {
                out_ += *t++;
            }
        }
    }

    void ExpandNext(size_t base)
    {
        uint8_t b = 0;
        if (FetchStructural(b))
            Expand(kOpcodeTemplates[base + b]);
    }

    void Escape(char a, char b)
    {
        switch (a) {
        case 'c':
            if (b == '2') {
                ExpandNext(kTwoByteBase);
            } else if (b >= 'a' && b <= 'h' && ReadModRM()) {
                const size_t form = modrm_ >= 0xC0 ? 8 + (modrm_ - 0xC0) : Reg();
                Expand(kFpuTemplates[(b - 'a') * kFpuFormsPerEscape + form]);
            }
            break;
        case 'g':
        case 'h': {
            const char name[3] = {a, b, 0};
            for (size_t g = 0; g < kGroupCount; ++g)
                if (std::strcmp(kGroupNames[g], name) == 0) {
                    if (ReadModRM())
                        Expand(kOpcodeTemplates[kGroupBase + 8 * g + Reg()]);
                    return;
                }
            undefined_ = true;
            break;
        }
        case 'p':
            segment_ = b;
            ExpandNext(0);
            break;
        case 's':
            (b == 'a' ? addr16_ : op16_) = true;
            ExpandNext(0);
            break;
        case 'r':
            prefix_ = b == 'l' ? "lock" : b == 'n' ? "repne" : "rep";
            ExpandNext(0);
            break;
        case 'e':
            if (!op16_)
                out_ += 'e';
            out_ += b;
            break;
        case 'o': {
            const char* pair = b == '2' ? "bw" : b == '4' ? "wd" : "dq";
            out_ += pair[op16_ ? 0 : 1];
            break;
        }
        case 'n':
            out_ += b == '0'   ? (op16_ ? "cbw" : "cwde")
                    : b == '1' ? (op16_ ? "cwd" : "cdq")
                               : (addr16_ ? "jcxz    " : "jecxz   ");
            break;
        default: undefined_ = true;
        }
    }

    void Operand(char method, char size, char flag)
    {
        switch (method) {
        case 'E':
        case 'M':
        case 'Q':
        case 'R':
        case 'G':
        case 'P':
        case 'C':
        case 'D':
        case 'T':
        case 'S':
            if (!ReadModRM())
                return;
            break;
        default: break;
        }
        switch (method) {
        case 'E': out_ += Mod() == 3 ? Register(size, RM()) : Memory(); break;
        case 'M': out_ += Mod() == 3 ? std::string("???") : Memory(); break;
        case 'Q': out_ += Mod() == 3 ? "MM" + std::to_string(RM()) : Memory(); break;
        case 'R': out_ += Register(size, RM()); break;
        case 'G': out_ += Register(size, Reg()); break;
        case 'P': out_ += "MM" + std::to_string(Reg()); break;
        case 'C':
        case 'D':
        case 'T':
            out_ += method;
            out_ += static_cast<char>('0' + Reg());
            break;
        case 'S': out_ += Reg() < 6 ? kSegments[Reg()] : "???"; break;
        case 'I':
        case 'L': Immediate(method == 'L' ? 2 : SizeBytes(size)); break;
        case 'H': SignedImmediate(SizeBytes(size)); break;
        case 'J': Relative(SizeBytes(size), flag); break;
        case 'A': FarPointer(); break;
        case 'O': DirectOffset(); break;
        default: out_ += "???";
        }
    }

    void Immediate(int n)
    {
        uint32_t v = 0;
        if (n < 1 || n > 4 || !FetchValue(n, v)) {
            out_ += "???";
            return;
        }
        std::string text = Hex(v, 2 * n);
        Apply(owner_.ImmediateComment, v, text);
        out_ += text;
    }

    static int64_t SignExtend(uint32_t v, int n)
    {
        return n == 1 ? static_cast<int8_t>(v) : n == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
    }

    void SignedImmediate(int n)
    {
        uint32_t v = 0;
        if (n < 1 || n > 4 || !FetchValue(n, v)) {
            out_ += "???";
            return;
        }
        out_ += SignedHex(SignExtend(v, n), n);
    }

    void Relative(int n, char flag)
    {
        uint32_t v = 0;
        if (n < 1 || n > 4 || !FetchValue(n, v)) {
            out_ += "???";
            return;
        }
        const int64_t disp = SignExtend(v, n);
        uint32_t target = va_ + static_cast<uint32_t>(pos_) + static_cast<uint32_t>(disp);
        if (op16_)
            target &= 0xFFFF;
        std::string text = SignedHex(disp, n);
        Apply(flag == 'c' ? owner_.CallTarget : owner_.JumpTarget, target, text);
        out_ += text;
    }

    void FarPointer()
    {
        const int n = op16_ ? 2 : 4;
        uint32_t offset = 0, selector = 0;
        if (!FetchValue(n, offset) || !FetchValue(2, selector)) {
            out_ += "???";
            return;
        }
        out_ += Hex(selector, 4) + ":" + Hex(offset, 2 * n);
    }

    std::string SegmentPrefix() const
    {
        if (!segment_)
            return std::string();
        return std::string(1, segment_) + "s:";
    }

    void DirectOffset()
    {
        const int n = addr16_ ? 2 : 4;
        uint32_t offset = 0;
        has_memory_ = true;
        if (!FetchValue(n, offset)) {
            out_ += "???";
            return;
        }
        std::string number = Hex(offset, 2 * n);
        Apply(owner_.AddressName, offset, number);
        std::string text = SegmentPrefix() + "[" + number + "]";
        Apply(owner_.DirectOffset, offset, text);
        out_ += text;
    }

    // The r/m operand's memory form; "???" when its bytes are cut off.
    std::string Memory()
    {
        has_memory_ = true;
        std::string inner;
        bool hasBase = false;
        int dispBytes = 0;
        if (addr16_) {
            if (Mod() == 0 && RM() == 6) {
                dispBytes = 2;
            } else {
                inner = kBase16[RM()];
                hasBase = true;
                dispBytes = Mod() == 1 ? 1 : Mod() == 2 ? 2 : 0;
            }
        } else {
            int base = RM();
            if (base == 4) {
                uint32_t sib = 0;
                if (!FetchValue(1, sib))
                    return "???";
                base = sib & 7;
                const int index = (sib >> 3) & 7;
                if (!(base == 5 && Mod() == 0)) {
                    inner = kReg32[base];
                    hasBase = true;
                }
                if (index != 4) {
                    if (!inner.empty())
                        inner += '+';
                    inner += kReg32[index];
                    static const char* const kScale[4] = {"", "*2", "*4", "*8"};
                    inner += kScale[sib >> 6];
                }
                if (base == 5 && Mod() == 0)
                    dispBytes = 4;
            } else if (Mod() == 0 && base == 5) {
                dispBytes = 4;
            } else {
                inner = kReg32[base];
                hasBase = true;
            }
            if (Mod() == 1)
                dispBytes = 1;
            else if (Mod() == 2)
                dispBytes = 4;
        }
        if (dispBytes) {
            uint32_t disp = 0;
            if (!FetchValue(dispBytes, disp))
                return "???";
            if (hasBase) {
                inner += SignedHex(SignExtend(disp, dispBytes), dispBytes);
            } else {
                std::string number = Hex(disp, 2 * dispBytes);
                Apply(owner_.AddressName, disp, number);
                if (!inner.empty())
                    inner += '+';
                inner += number;
            }
        }
        return SegmentPrefix() + "[" + inner + "]";
    }

    void InsertSizeKeywords()
    {
        for (size_t i = marks_; i-- > 0;) {
            if (!has_memory_)
                break;
            const char* keyword = "";
            switch (SizeBytes(marks_at_[i].size)) {
            case 1: keyword = "byte ptr "; break;
            case 2: keyword = "word ptr "; break;
            case 4: keyword = "dword ptr "; break;
            case 8: keyword = "qword ptr "; break;
            case 10: keyword = "tbyte ptr "; break;
            default: break;
            }
            out_.insert(marks_at_[i].at, keyword);
        }
    }

    // "rep movsd", "lock add dword ptr [eax], $01": the prefix joins the mnemonic field.
    std::string WithPrefix() const
    {
        const size_t blank = out_.find(' ');
        std::string text = std::string(prefix_) + " " + out_.substr(0, blank);
        if (blank == std::string::npos)
            return text;
        const size_t operands = out_.find_first_not_of(' ', blank);
        if (operands == std::string::npos)
            return text;
        text += ' ';
        if (text.size() < 8)
            text.resize(8, ' ');
        return text + out_.substr(operands);
    }

    struct SizeMark {
        size_t at;
        char size;
    };
    static constexpr size_t kMaxMarks = 4;

    const TDisAsm& owner_;
    const uint8_t* bytes_;
    size_t limit_;
    uint32_t va_;
    size_t pos_ = 0;
    int modrm_ = -1;
    bool op16_ = false;
    bool addr16_ = false;
    char segment_ = 0;
    const char* prefix_ = nullptr;
    bool has_memory_ = false;
    bool undefined_ = false;
    bool broken_ = false;
    std::string out_;
    SizeMark marks_at_[kMaxMarks] = {};
    size_t marks_ = 0;
};

} // namespace

DisAsmResult TDisAsm::Disassemble(const uint8_t* bytes, size_t avail, uint32_t va) const
{
    return Decoder(*this, bytes, avail, va).Run();
}

} // namespace scryer
