// Random configurations and texts through both scanners: tokens stay inside the text, the
// whole-text scan always ends, and both scanners agree up to the first NUL.
#include "holm/server/common/lexer/Scanner.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace orv;

namespace {

// Takes a length-prefixed piece of the input (at most max bytes).
std::string_view Take(std::string_view& in, size_t max)
{
    // The first byte, taken modulo max + 1, is the piece's length, cut down to what remains: with
    // max 16 and a first byte of 37, 37 % 17 = 3 bytes follow. An empty input yields an empty
    // piece and consumes nothing.
    if (in.empty())
        return {};
    size_t n = static_cast<uint8_t>(in[0]) % (max + 1);
    in.remove_prefix(1);
    n = std::min(n, in.size());
    std::string_view piece = in.substr(0, n);
    in.remove_prefix(n);
    return piece;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The first byte is a flag mask, and each set bit consumes its pieces in bit order, so equal input
// gives equal settings for any scanner. Bit 64 clear allows digits in identifiers.
template <class S> void Configure(S& s, std::string_view& in)
{
    const uint8_t flags = in.empty() ? 0 : static_cast<uint8_t>(in[0]);
    if (!in.empty())
        in.remove_prefix(1);
    if (flags & 1)
        s.SetSymbolChars(Take(in, 16));
    if (flags & 2)
        s.SetIdentifierChars(Take(in, 8));
    if (flags & 4)
        s.SetBlockComment(Take(in, 3), Take(in, 3));
    if (flags & 8)
        s.SetLineCommentOpener(Take(in, 3));
    if (flags & 16)
        s.SetHexPrefix(Take(in, 2));
    if (flags & 32)
        s.SetCharCodePrefix(Take(in, 2));
    s.SetDigitsInIdentifiers(!(flags & 64));
    if (flags & 128) {
        // Distinct keywords: a repeated one is the caller's error ("Duplicated item").
        std::vector<std::string> words;
        // An empty piece ends the list. Repeats under ASCII case-insensitive comparison are
        // dropped, and at most four words are kept.
        for (std::string_view w = Take(in, 6); !w.empty(); w = Take(in, 6)) {
            bool seen = false;
            for (const auto& k : words)
                seen = seen || SameTextAscii(k, w);
            if (!seen)
                words.emplace_back(w);
            if (words.size() == 4)
                break;
        }
        s.SetKeywords(words);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view config = input;
    TSequentialScanner seq;
    Configure(seq, config);
    std::string_view text = config;
    // Rewinding lets the second scanner consume the same configuration bytes, so both scan the
    // same text with the same settings.
    config = input;
    TScanner whole;
    Configure(whole, config);

    seq.SetText(text);
    whole.SetText(text);
    std::vector<TScannerToken> sequential;
    TScannerToken t;
    // The guard caps the loop at text.size() + 2 tokens, so a scanner that stops advancing cannot
    // hang the target.
    for (size_t guard = 0; guard <= text.size() + 1 && seq.NextToken(t); ++guard) {
        Check(t.start >= 0 && t.length >= 0 && static_cast<size_t>(t.start) + t.length <= text.size());
        Check(t.kind != tkNoToken && t.kind != tkEndOfText && t.kind <= tkLineComment);
        sequential.push_back(t);
    }
    // A further token is allowed only when the text holds a NUL.
    Check(!seq.NextToken(t) || text.find('\0') != std::string_view::npos);

    // The whole-text scanner must list exactly the sequential tokens, with kind, start and length
    // alike.
    Check(whole.TokenCount() == static_cast<int32_t>(sequential.size()));
    for (int32_t i = 0; i < whole.TokenCount(); ++i) {
        const TScannerToken& w = *whole.GetToken(i);
        Check(w.kind == sequential[i].kind && w.start == sequential[i].start && w.length == sequential[i].length);
        Check(whole.TokenIs(w, whole.GetTokenView(i)));
    }
    return 0;
}
