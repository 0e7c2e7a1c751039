/*
 * Checks single UTF-8 sequences and spells out encoded surrogates for messages. The two functions
 * work independently: the first rejects a surrogate, the second looks for exactly those three
 * bytes and copies the rest unchecked.
 */
#include "platform/utf8.h"

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC
    // starts as 0x2, then becomes 0x82 and 0x20AC.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // E0 80 80 passes the byte checks but decodes to 0, below 0x800, and is refused as overlong.
    return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

std::string WithSurrogatesSpelt(std::string_view text)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string spelt;
    spelt.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool surrogate = i + 2 < text.size() && byte(i) == 0xED &&
                               (byte(i + 1) & 0xE0) == 0xA0 && (byte(i + 2) & 0xC0) == 0x80;
        if (!surrogate) {
            spelt += text[i];
            continue;
        }
        // For ED A0 80 this is 0xD000 | 0x800 | 0, which is 0xD800.
        const unsigned code = 0xD000 | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
        spelt += "\\u";
        for (const int shift : {12, 8, 4, 0})
            spelt += Digits[(code >> shift) & 0xF];
        i += 2;
    }
    return spelt;
}
