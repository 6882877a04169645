/*
 * Reads the look of a table from ASP Application values and builds the HTML attribute and font
 * tags that the tables write. The style getters choose their keys through a per-thread flag: while
 * it is set, each key takes the prefix "EndUser". Unset, empty and Null values, as well as a
 * missing Application, all read as "". In GetTableStyle, numbers read that way become -1 and texts
 * stay "", so the HTML builders leave out the attribute or tag.
 */
#include "components/omrial/TableStyles.h"

#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/AsciiText.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace omrial {

namespace {

// Because the flag is thread_local, setting it on the thread of one request leaves the tables
// built on other threads unchanged.
thread_local bool t_endUserStyle = false;

// A value the application never set (or set to Null) reads as "".
std::string valueOf(const platform::asp::Application* application, const std::string& key)
{
    if (!application)
        return {};
    platform::Variant v = application->Value(key);
    // An Empty or Null value reads the same as a value set to "".
    if (v.isEmpty() || v.isNull())
        return {};
    return platform::CStr(v);
}

std::string imageOf(const platform::asp::Application* application, const char* key, const char* fallback)
{
    std::string name = valueOf(application, key);
    // An empty value falls back to the default file whether it was set or not; for example, an
    // unset BtnSort gives "Sort.gif".
    return name.empty() ? fallback : name;
}

// The comparison ignores case, so "bold" and "BOLD" also count as bold.
bool isBold(const FontStyle& font) { return platform::equalsNoCase(font.weight, "Bold"); }

}  // namespace

void SetEndUserStyleFlag() { t_endUserStyle = true; }
void ClearEndUserStyleFlag() { t_endUserStyle = false; }
bool IsEndUserStyle() { return t_endUserStyle; }

int16_t ParseStyleNumber(std::string_view text)
{
    std::string trimmed = platform::Trim(text);
    // A blank or all-space text gives -1, the "not set" number, so HtmlNumAttr writes nothing for
    // it.
    if (trimmed.empty())
        return -1;
    try {
        // The text is trimmed first: " 4 " gives 4, while "abc" or "70000" reaches the catch and
        // gives 0.
        return platform::CInt(platform::Variant(trimmed));
    } catch (const platform::Error&) {
        return 0;  // no number, or outside 16 bits
    }
}

FontStyle GetFontStyle(const platform::asp::Application* application, std::string_view key)
{
    std::string k(key);
    // One base key reads four values; for example, "TableRowFont" reads TableRowFont,
    // TableRowFontWeight, TableRowFontSize and TableRowFontColor.
    return FontStyle{valueOf(application, k), valueOf(application, k + "Weight"), valueOf(application, k + "Size"),
                     valueOf(application, k + "Color")};
}

TableStyle GetTableStyle(const platform::asp::Application* application)
{
    // The prefix is chosen once for each call, so with the flag set "TableBorderWidth" is read as
    // "EndUserTableBorderWidth".
    const std::string prefix = IsEndUserStyle() ? "EndUser" : "";
    auto text = [&](const char* key) { return valueOf(application, prefix + key); };
    auto number = [&](const char* key) { return ParseStyleNumber(text(key)); };
    // The prefix goes before the base key, so the suffixes follow it, as in
    // "EndUserTableTitleFontWeight".
    auto font = [&](const char* key) { return GetFontStyle(application, prefix + key); };
    TableStyle s;
    s.borderWidth = number("TableBorderWidth");
    s.cellPadding = number("TableCellPadding");
    s.cellSpacing = number("TableCellSpacing");
    s.titleFont = font("TableTitleFont");
    s.titleBgColor = text("TableTitleBgColor");
    s.titleBorderWidth = number("TableTitleBorderWidth");
    s.headingFont = font("TableHeadingFont");
    s.headingBgColor = text("TableHeadingBgColor");
    s.rowFont = font("TableRowFont");
    s.rowBgColor = text("TableRowBgColor");
    s.rowBgColor2 = text("TableRowBgColor2");
    s.rowBorderColor = text("TableRowBorderColor");
    return s;
}

NavImages GetNavImages(const platform::asp::Application* application)
{
    NavImages n;
    // The navigation images ignore the EndUser flag and always read the unprefixed keys.
    n.first = imageOf(application, "BtnNavBarFirst", "BtnNavBarNavyFirst.gif");
    n.previous = imageOf(application, "BtnNavBarPrev", "BtnNavBarNavyPrev.gif");
    n.next = imageOf(application, "BtnNavBarNext", "BtnNavBarNavyNext.gif");
    n.last = imageOf(application, "BtnNavBarLast", "BtnNavBarNavyLast.gif");
    n.firstOff = imageOf(application, "BtnNavBarFirstOff", "BtnNavBarNavyFirstOff.gif");
    n.previousOff = imageOf(application, "BtnNavBarPrevOff", "BtnNavBarNavyPrevOff.gif");
    n.nextOff = imageOf(application, "BtnNavBarNextOff", "BtnNavBarNavyNextOff.gif");
    n.lastOff = imageOf(application, "BtnNavBarLastOff", "BtnNavBarNavyLastOff.gif");
    n.sort = imageOf(application, "BtnSort", "Sort.gif");
    n.sortedUp = imageOf(application, "BtnSortedUp", "SortedUp.gif");
    n.sortedDown = imageOf(application, "BtnSortedDn", "SortedDn.gif");
    return n;
}

std::string HtmlAttr(std::string_view name, std::string_view value)
{
    if (value.empty())
        return {};
    // Only the value is HTML-encoded; the name is written as given.
    return " " + std::string(name) + "=\"" + platform::asp::Server::HTMLEncode(value) + "\"";
}

std::string HtmlNumAttr(std::string_view name, int16_t n)
{
    // Only -1 is left out; 0 and other negative numbers are written, as in border="0".
    if (n == -1)
        return {};
    return " " + std::string(name) + "=\"" + std::to_string(n) + "\"";
}

std::string FontOpenTag(const FontStyle& font)
{
    // Without a face no tag is written, even when a size or colour is set; FontCloseTag applies
    // the same test, so the open and close tags always pair up.
    if (font.face.empty())
        return {};
    return "<font" + HtmlAttr("face", font.face) + HtmlAttr("size", font.size) + HtmlAttr("color", font.color) + ">" +
           (isBold(font) ? "<b>" : "");
}

std::string FontCloseTag(const FontStyle& font)
{
    if (font.face.empty())
        return {};
    return isBold(font) ? "</b></font>" : "</font>";
}

}  // namespace omrial
