/*
 * Writes a text as an int32 count followed by its bytes XORed with kScrambleKey, and reads it back
 * the same way; XOR with the same key both scrambles and restores.
 */
#include "crash_report/options/ScrambledString.h"

namespace scryer {

void WriteScrambledString(ByteWriter& writer, std::string_view text)
{
    if (text.size() > 1 && text.find("\r\n") == text.size() - 2)
        text.remove_suffix(2);
    writer.I32(static_cast<int32_t>(text.size()));
    std::string bytes(text);
    for (char& c : bytes)
        c = static_cast<char>(c ^ kScrambleKey);
    writer.Bytes(bytes);
}

std::string ReadScrambledString(ByteReader& reader)
{
    int32_t count = reader.I32();
    if (!reader.Ok() || count <= 0)
        return std::string();
    // If the count exceeds the bytes left, Bytes returns an empty view and fails the reader, so
    // the result is "".
    std::string text(reader.Bytes(static_cast<size_t>(count)));
    for (char& c : text)
        c = static_cast<char>(c ^ kScrambleKey);
    return text;
}

} // namespace scryer
