// UTF-8 <-> UTF-16 conversion that refuses every ill-formed sequence.
#include "sdk/text.hpp"

namespace {

// A negative nchars means the text ends at its first zero unit, which is not counted. With an
// explicit count, zeros inside the text are converted like other characters.
template <class C> size_t lengthOf(const C *in, int nchars) {
    if (nchars >= 0)
        return size_t(nchars);
    size_t n = 0;
    while (in[n])
        ++n;
    return n;
}

// Decodes one code point at in[i]; false for overlong forms, surrogates, values past U+10FFFF
// and cut sequences.
bool decodeUtf8(const unsigned char *in, size_t size, size_t &i, char32_t &cp) {
    unsigned char b = in[i];
    int extra;
    char32_t min;
    if (b < 0x80) {
        cp = b, extra = 0, min = 0;
    } else if ((b & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this many bytes. C0 80 would decode to 0,
        // which is below 0x80, and is refused as overlong.
        cp = b & 0x1F, extra = 1, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F, extra = 2, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07, extra = 3, min = 0x10000;
    } else {
        // Reached by a continuation byte (0x80 to 0xBF) with no lead before it, and by 0xF8 and
        // above.
        return false;
    }
    // size - i counts the lead byte as well, so a sequence with two extra bytes needs three left.
    // The caller keeps i below size, so the subtraction does not wrap.
    if (size - i <= size_t(extra))
        return false;
    for (int k = 1; k <= extra; ++k) {
        unsigned char c = in[i + size_t(k)];
        if ((c & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    // i moves only on success; after a failure it still points at the lead byte.
    i += size_t(extra) + 1;
    return true;
}

// Does no checking of its own: surrogates and values past U+10FFFF must be kept out by the caller,
// as utf16_utf8 does.
void appendUtf8(qstring *out, char32_t cp) {
    if (cp < 0x80) {
        out->append(char(cp));
    } else if (cp < 0x800) {
        out->append(char(0xC0 | (cp >> 6)));
        out->append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->append(char(0xE0 | (cp >> 12)));
        out->append(char(0x80 | ((cp >> 6) & 0x3F)));
        out->append(char(0x80 | (cp & 0x3F)));
    } else {
        out->append(char(0xF0 | (cp >> 18)));
        out->append(char(0x80 | ((cp >> 12) & 0x3F)));
        out->append(char(0x80 | ((cp >> 6) & 0x3F)));
        out->append(char(0x80 | (cp & 0x3F)));
    }
}

} // namespace

// On failure out keeps what was converted before the bad sequence, so its content counts only when
// the result is true. A null input passes as empty text unless a positive length is claimed for
// it.
bool utf8_utf16(qwstring *out, const char *in, int nchars) {
    out->clear();
    if (!in)
        return nchars <= 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(in);
    size_t size = lengthOf(in, nchars);
    for (size_t i = 0; i < size;) {
        char32_t cp;
        if (!decodeUtf8(bytes, size, i, cp))
            return false;
        if (cp >= 0x10000) {
            // Splits the 20 bits left over a surrogate pair: U+1F600 becomes 0xF600, whose upper
            // ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out->append(wchar16_t(0xD800 + (cp >> 10)));
            out->append(wchar16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out->append(wchar16_t(cp));
        }
    }
    return true;
}

bool utf16_utf8(qstring *out, const wchar16_t *in, int nchars) {
    out->clear();
    if (!in)
        return nchars <= 0;
    size_t size = lengthOf(in, nchars);
    for (size_t i = 0; i < size; ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= size || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
                return false;
            // ++i takes the low surrogate here, and the loop's own step then moves past the pair.
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // Low surrogates that belong to a pair were consumed above, so one met here stands
            // alone.
            return false;
        }
        appendUtf8(out, cp);
    }
    return true;
}
