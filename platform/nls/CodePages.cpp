// Windows code pages to UTF-8 through ICU's converters of the same pages.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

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
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    Converter c = openConverter(codePage);
    if (!c)
        return std::nullopt;
    // Every Windows ANSI page keeps ASCII as it is.
    if (ascii)
        return std::string(bytes);
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = ucnv_toUChars(c.get(), nullptr, 0, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::u16string wide(static_cast<size_t>(units), u'\0');
    status = U_ZERO_ERROR;
    ucnv_toUChars(c.get(), wide.data(), units + 1, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // A lone surrogate from the page becomes U+FFFD, as any unmappable byte does.
    int32_t length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &length, wide.data(), units, 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::string out(static_cast<size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), length + 1, &length, wide.data(), units, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return out;
}

}  // namespace platform::nls
