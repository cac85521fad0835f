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

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace scryer {

namespace {

constexpr size_t kMaxInstruction = 15;

// Views, not texts: their lengths are known without a search for the end.
constexpr std::string_view kReg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
constexpr std::string_view kReg16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
constexpr std::string_view kReg32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
constexpr std::string_view kSegments[6] = {"es", "cs", "ss", "ds", "fs", "gs"};
constexpr std::string_view kBase16[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};
constexpr std::string_view kUnknown = "???";
const char kHexDigits[] = "0123456789ABCDEF";

// The "@g?" and "@h?" group names by their two letters: the index into kGroupNames, or -1.
int GroupIndex(char a, char b)
{
    static const auto table = [] {
        std::array<int8_t, 2 * 26> t;
        t.fill(-1);
        for (size_t g = 0; g < kGroupCount; ++g) {
            const char* name = kGroupNames[g];
            if ((name[0] == 'g' || name[0] == 'h') && name[1] >= 'a' && name[1] <= 'z' && name[2] == 0)
                t[size_t((name[0] == 'h') * 26 + (name[1] - 'a'))] = static_cast<int8_t>(g);
        }
        return t;
    }();
    if ((a != 'g' && a != 'h') || b < 'a' || b > 'z')
        return -1;
    return table[size_t((a == 'h') * 26 + (b - 'a'))];
}

// The instruction's text, built in a buffer of its own that only a long name from a callback
// outgrows, and handed over once it is whole.
class Text {
public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    [[gnu::always_inline]] void Put(char c)
    {
        if (n_ == capacity_)
            Grow(1);
        p_[n_++] = c;
    }
    [[gnu::always_inline]] void Put(const char* text, size_t count)
    {
        if (count > capacity_ - n_)
            Grow(count);
        char* to = p_ + n_;
        n_ += count;
        // Mostly two to eight characters: as the first and the last word (overlapping), no call.
        if (count >= 8 && count <= 16) {
            CopyEnds<uint64_t>(to, text, count);
        } else if (count >= 4 && count < 8) {
            CopyEnds<uint32_t>(to, text, count);
        } else if (count < 4) {
            for (size_t i = 0; i < count; ++i)
                to[i] = text[i];
        } else {
            std::memcpy(to, text, count);
        }
    }
    [[gnu::always_inline]] void Put(std::string_view text) { Put(text.data(), text.size()); }
    // `digits` hexadecimal digits of value, most significant first.
    void Hex(uint64_t value, int digits)
    {
        if (size_t(digits) > capacity_ - n_)
            Grow(size_t(digits));
        for (int i = digits - 1; i >= 0; --i)
            p_[n_++] = kHexDigits[(value >> (4 * i)) & 0xF];
    }
    void Insert(size_t at, std::string_view text)
    {
        if (text.size() > capacity_ - n_)
            Grow(text.size());
        std::memmove(p_ + at + text.size(), p_ + at, n_ - at);
        std::memcpy(p_ + at, text.data(), text.size());
        n_ += text.size();
    }

    size_t Size() const { return n_; }
    char Last() const { return p_[n_ - 1]; }
    void Cut(size_t size) { n_ = size; }
    std::string_view View() const { return {p_, n_}; }
    void MoveTo(std::string& out) const { out.assign(p_, n_); }

private:
    static constexpr size_t kLocal = 96; // the longest text without names from callbacks fits

    template <class Word> static void CopyEnds(char* to, const char* from, size_t count)
    {
        Word head, tail;
        std::memcpy(&head, from, sizeof(Word));
        std::memcpy(&tail, from + count - sizeof(Word), sizeof(Word));
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + count - sizeof(Word), &tail, sizeof(Word));
    }

    [[gnu::noinline]] void Grow(size_t count)
    {
        const size_t capacity = std::max(capacity_ * 2, n_ + count);
        if (p_ == local_)
            heap_.assign(local_, n_);
        heap_.resize(capacity);
        p_ = heap_.data();
        capacity_ = capacity;
    }

    char local_[kLocal];
    char* p_ = local_;
    size_t capacity_ = kLocal;
    size_t n_ = 0;
    std::string heap_;
};

// Characters that begin an escape of the templates (and the end of one).
const std::array<bool, 256> kEscapeStart = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'#', '@', '^', '%', '\0'})
        t[c] = true;
    return t;
}();

// "$" and `digits` hexadecimal digits.
void PutHex(Text& out, uint64_t value, int digits)
{
    out.Put('$');
    out.Hex(value, digits);
}

// "+$05" / "-$10", two digits per byte.
void PutSignedHex(Text& out, int64_t value, int bytes)
{
    out.Put(value < 0 ? '-' : '+');
    PutHex(out, static_cast<uint64_t>(value < 0 ? -value : value), bytes * 2);
}

// A number that a callback may rename: written directly when there is none, else handed to it
// as text first.
template <class Write> void PutNamed(Text& out, const DisAsmHook& hook, uint32_t value, Write write)
{
    if (!hook.call) {
        write(out);
        return;
    }
    Text text;
    write(text);
    std::string name(text.View()); // a number fits the string itself: no allocation
    hook.call(hook.user, value, name);
    out.Put(name);
}

class Decoder {
public:
    Decoder(const TDisAsm& owner, const uint8_t* bytes, size_t avail, uint32_t va)
        : owner_(owner), bytes_(bytes), limit_(avail < kMaxInstruction ? avail : kMaxInstruction), va_(va)
    {
    }

    void Run(DisAsmResult& r)
    {
        r.defined = true;
        if (limit_ == 0) {
            r.text = kUnknown;
            r.length = 0;
            r.defined = false;
            return;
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
            out_.Cut(0);
            out_.Put(std::string_view("DB      "));
            PutHex(out_, bytes_[0], 2);
            for (size_t i = 1; i < pos_; ++i) {
                out_.Put(", ", 2);
                PutHex(out_, bytes_[i], 2);
            }
            out_.Put("  //", 4);
            out_.MoveTo(r.text);
            return;
        }
        InsertSizeKeywords();
        while (out_.Size() > 0 && out_.Last() == ' ')
            out_.Cut(out_.Size() - 1);
        if (prefix_)
            PutPrefix();
        out_.MoveTo(r.text);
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

    std::string_view Register(char size, int n) const
    {
        switch (SizeBytes(size)) {
        case 1: return kReg8[n];
        case 2: return kReg16[n];
        case 4: return kReg32[n];
        default: return kUnknown;
        }
    }

    // Left to right in one pass: an escape is known by its first character and the ones after it
    // being there, so no length of the rest is taken.
    void Expand(const char* t)
    {
        while (*t && !Stopped()) {
            if (t[0] == '#' && t[1] && t[2] && t[3]) {
                Operand(t[1], t[2], t[3]);
                t += 4;
            } else if (t[0] == '@' && t[1] && t[2]) {
                Escape(t[1], t[2]);
                t += 3;
            } else if (t[0] == '^' && t[1]) {
                const size_t n = static_cast<size_t>(t[1] - '0');
                t += 2;
                for (size_t i = 0; i < n && *t; ++i)
                    out_.Put(*t++);
            } else if (t[0] == '%' && t[1] == 'c') {
                undefined_ = true;
            } else if (t[0] == '%' && t[1] == 's' && t[2]) {
                if (marks_ < kMaxMarks)
                    marks_at_[marks_++] = {out_.Size(), t[2]};
                t += 3;
            } else {
                // Plain characters up to the next escape, or the end, at once.
                const char* run = t + 1;
                while (!kEscapeStart[static_cast<unsigned char>(*run)])
                    ++run;
                out_.Put(t, size_t(run - t));
                t = run;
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
            const int g = GroupIndex(a, b);
            if (g < 0)
                undefined_ = true;
            else if (ReadModRM())
                Expand(kOpcodeTemplates[kGroupBase + 8 * size_t(g) + Reg()]);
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
                out_.Put('e');
            out_.Put(b);
            break;
        case 'o': {
            const char* pair = b == '2' ? "bw" : b == '4' ? "wd" : "dq";
            out_.Put(pair[op16_ ? 0 : 1]);
            break;
        }
        case 'n':
            out_.Put(std::string_view(b == '0'   ? (op16_ ? "cbw" : "cwde")
                                      : b == '1' ? (op16_ ? "cwd" : "cdq")
                                                 : (addr16_ ? "jcxz    " : "jecxz   ")));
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
        case 'E':
            if (Mod() == 3)
                out_.Put(Register(size, RM()));
            else
                Memory();
            break;
        case 'M':
            if (Mod() == 3)
                out_.Put(kUnknown);
            else
                Memory();
            break;
        case 'Q':
            if (Mod() == 3)
                MmxRegister(RM());
            else
                Memory();
            break;
        case 'R': out_.Put(Register(size, RM())); break;
        case 'G': out_.Put(Register(size, Reg())); break;
        case 'P': MmxRegister(Reg()); break;
        case 'C':
        case 'D':
        case 'T':
            out_.Put(method);
            out_.Put(static_cast<char>('0' + Reg()));
            break;
        case 'S': out_.Put(Reg() < 6 ? kSegments[Reg()] : kUnknown); break;
        case 'I':
        case 'L': Immediate(method == 'L' ? 2 : SizeBytes(size)); break;
        case 'H': SignedImmediate(SizeBytes(size)); break;
        case 'J': Relative(SizeBytes(size), flag); break;
        case 'A': FarPointer(); break;
        case 'O': DirectOffset(); break;
        default: out_.Put(kUnknown);
        }
    }

    void MmxRegister(int n)
    {
        out_.Put("MM", 2);
        out_.Put(static_cast<char>('0' + n));
    }

    void Immediate(int n)
    {
        uint32_t v = 0;
        if (n < 1 || n > 4 || !FetchValue(n, v)) {
            out_.Put(kUnknown);
            return;
        }
        PutNamed(out_, owner_.ImmediateComment, v, [&](Text& text) { PutHex(text, v, 2 * n); });
    }

    static int64_t SignExtend(uint32_t v, int n)
    {
        return n == 1 ? static_cast<int8_t>(v) : n == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
    }

    void SignedImmediate(int n)
    {
        uint32_t v = 0;
        if (n < 1 || n > 4 || !FetchValue(n, v)) {
            out_.Put(kUnknown);
            return;
        }
        PutSignedHex(out_, SignExtend(v, n), n);
    }

    void Relative(int n, char flag)
    {
        uint32_t v = 0;
        if (n < 1 || n > 4 || !FetchValue(n, v)) {
            out_.Put(kUnknown);
            return;
        }
        const int64_t disp = SignExtend(v, n);
        uint32_t target = va_ + static_cast<uint32_t>(pos_) + static_cast<uint32_t>(disp);
        if (op16_)
            target &= 0xFFFF;
        PutNamed(out_, flag == 'c' ? owner_.CallTarget : owner_.JumpTarget, target,
                 [&](Text& text) { PutSignedHex(text, disp, n); });
    }

    void FarPointer()
    {
        const int n = op16_ ? 2 : 4;
        uint32_t offset = 0, selector = 0;
        if (!FetchValue(n, offset) || !FetchValue(2, selector)) {
            out_.Put(kUnknown);
            return;
        }
        PutHex(out_, selector, 4);
        out_.Put(':');
        PutHex(out_, offset, 2 * n);
    }

    void PutSegmentPrefix(Text& text) const
    {
        if (segment_) {
            text.Put(segment_);
            text.Put("s:", 2);
        }
    }

    void DirectOffset()
    {
        const int n = addr16_ ? 2 : 4;
        uint32_t offset = 0;
        has_memory_ = true;
        if (!FetchValue(n, offset)) {
            out_.Put(kUnknown);
            return;
        }
        PutNamed(out_, owner_.DirectOffset, offset, [&](Text& text) {
            PutSegmentPrefix(text);
            text.Put('[');
            PutNamed(text, owner_.AddressName, offset, [&](Text& number) { PutHex(number, offset, 2 * n); });
            text.Put(']');
        });
    }

    // The r/m operand's memory form, written as it is decoded; "???" in its place when its bytes
    // are cut off.
    void Memory()
    {
        has_memory_ = true;
        const size_t start = out_.Size();
        PutSegmentPrefix(out_);
        out_.Put('[');
        const size_t inner = out_.Size();
        bool hasBase = false;
        int dispBytes = 0;
        if (addr16_) {
            if (Mod() == 0 && RM() == 6) {
                dispBytes = 2;
            } else {
                out_.Put(kBase16[RM()]);
                hasBase = true;
                dispBytes = Mod() == 1 ? 1 : Mod() == 2 ? 2 : 0;
            }
        } else {
            int base = RM();
            if (base == 4) {
                uint32_t sib = 0;
                if (!FetchValue(1, sib)) {
                    out_.Cut(start);
                    out_.Put(kUnknown);
                    return;
                }
                base = sib & 7;
                const int index = (sib >> 3) & 7;
                if (!(base == 5 && Mod() == 0)) {
                    out_.Put(kReg32[base]);
                    hasBase = true;
                }
                if (index != 4) {
                    if (out_.Size() > inner)
                        out_.Put('+');
                    out_.Put(kReg32[index]);
                    static constexpr std::string_view kScale[4] = {"", "*2", "*4", "*8"};
                    out_.Put(kScale[sib >> 6]);
                }
                if (base == 5 && Mod() == 0)
                    dispBytes = 4;
            } else if (Mod() == 0 && base == 5) {
                dispBytes = 4;
            } else {
                out_.Put(kReg32[base]);
                hasBase = true;
            }
            if (Mod() == 1)
                dispBytes = 1;
            else if (Mod() == 2)
                dispBytes = 4;
        }
        if (dispBytes) {
            uint32_t disp = 0;
            if (!FetchValue(dispBytes, disp)) {
                out_.Cut(start);
                out_.Put(kUnknown);
                return;
            }
            if (hasBase) {
                PutSignedHex(out_, SignExtend(disp, dispBytes), dispBytes);
            } else {
                if (out_.Size() > inner)
                    out_.Put('+');
                PutNamed(out_, owner_.AddressName, disp, [&](Text& text) { PutHex(text, disp, 2 * dispBytes); });
            }
        }
        out_.Put(']');
    }

    void InsertSizeKeywords()
    {
        for (size_t i = marks_; i-- > 0;) {
            if (!has_memory_)
                break;
            std::string_view keyword;
            switch (SizeBytes(marks_at_[i].size)) {
            case 1: keyword = "byte ptr "; break;
            case 2: keyword = "word ptr "; break;
            case 4: keyword = "dword ptr "; break;
            case 8: keyword = "qword ptr "; break;
            case 10: keyword = "tbyte ptr "; break;
            default: break;
            }
            out_.Insert(marks_at_[i].at, keyword);
        }
    }

    // "rep movsd", "lock add dword ptr [eax], $01": the prefix joins the mnemonic field.
    void PutPrefix()
    {
        const std::string text(out_.View());
        out_.Cut(0);
        out_.Put(std::string_view(prefix_));
        out_.Put(' ');
        const size_t blank = text.find(' ');
        out_.Put(text.data(), std::min(blank, text.size()));
        if (blank == std::string::npos)
            return;
        const size_t operands = text.find_first_not_of(' ', blank);
        if (operands == std::string::npos)
            return;
        out_.Put(' ');
        while (out_.Size() < 8)
            out_.Put(' ');
        out_.Put(text.data() + operands, text.size() - operands);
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
    Text out_;
    SizeMark marks_at_[kMaxMarks] = {};
    size_t marks_ = 0;
};

} // namespace

DisAsmResult TDisAsm::Disassemble(const uint8_t* bytes, size_t avail, uint32_t va) const
{
    DisAsmResult r;
    Disassemble(bytes, avail, va, r);
    return r;
}

void TDisAsm::Disassemble(const uint8_t* bytes, size_t avail, uint32_t va, DisAsmResult& result) const
{
    Decoder(*this, bytes, avail, va).Run(result);
}

} // namespace scryer
