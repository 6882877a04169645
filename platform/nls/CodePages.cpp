// Windows code pages to UTF-8 through ICU's converters of the same pages.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>

#include "platform/nls/LocaleTable.h"
#include "platform/nls/Nls.h"

namespace platform::nls {

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// A byte sequence the page does not define reads as U+FFFD (ICU's own substitute is the
// SUB control for some pages).
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                    UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason > UCNV_IRREGULAR)
        return;
    static const UChar replacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

// ICU names the Windows pages "windows-NNNN"; 932 is Shift-JIS as Windows extends it.
Converter openConverter(uint32_t codePage)
{
    std::string name = codePage == 932 ? "windows-31j" : "windows-" + std::to_string(codePage);
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(c.get(), substituteReplacementCharacter, nullptr, nullptr, nullptr, &status);
    return U_FAILURE(status) ? nullptr : std::move(c);
}

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

uint32_t GetACP() { return ansiCodePageOf(GetSystemDefaultLCID()); }

uint32_t ansiCodePageOf(LCID locale)
{
    if (const LocaleRow* row = findLocale(locale))
        return row->ansiCodePage;
    return findLocale(GetSystemDefaultLCID())->ansiCodePage;
}

std::optional<std::string> MultiByteToUtf8(uint32_t codePage, std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    Converter c = openConverter(codePage);
    if (!c)
        return std::nullopt;
    // Every Windows ANSI page keeps ASCII as it is.
    if (ascii)
        return std::string(bytes);
    const char* source = bytes.data();
    const char* end = source + bytes.size();
    UChar buffer[4096];
    uint32_t high = 0;  // a lead surrogate waiting for its trail
    for (bool last = false; !last;) {
        UChar* target = buffer;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(c.get(), &target, buffer + 4096, &source, end, nullptr, true, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
            return std::nullopt;
        last = status != U_BUFFER_OVERFLOW_ERROR;
        for (const UChar* u = buffer; u < target; ++u) {
            uint32_t unit = *u;
            if (high) {
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                    high = 0;
                    continue;
                }
                appendUtf8(out, 0xFFFD);
                high = 0;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF)
                high = unit;
            else if (unit >= 0xDC00 && unit <= 0xDFFF)
                appendUtf8(out, 0xFFFD);
            else
                appendUtf8(out, unit);
        }
    }
    if (high)
        appendUtf8(out, 0xFFFD);
    return out;
}

}  // namespace platform::nls
