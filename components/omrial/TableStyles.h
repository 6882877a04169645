// TableStyles: the look of every table and grid the toolkit renders, read from ASP
// Application values so a web application can restyle its lists without code, and the
// small builders of HTML attributes and font tags the tables write.
//
// Each style value has a second form with the prefix "EndUser" for the buyer pages. Which
// one applies is a flag per thread: Page.SetEndUserStyle sets it, every new page clears
// it, and the tables made on that thread in between read the "EndUser" keys.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::asp {
class Application;
}

namespace omrial {

// A font of a table part; "" means not set.
struct FontStyle {
    std::string face;
    std::string weight;
    std::string size;
    std::string color;
};

// -1 for a number that is not set, "" for a text that is not set.
struct TableStyle {
    int16_t borderWidth = -1;
    int16_t cellPadding = -1;
    int16_t cellSpacing = -1;
    FontStyle titleFont;
    std::string titleBgColor;
    int16_t titleBorderWidth = -1;
    FontStyle headingFont;
    std::string headingBgColor;
    FontStyle rowFont;
    std::string rowBgColor;
    std::string rowBgColor2;
    std::string rowBorderColor;
};

// Image files of the grid's navigation and sort buttons, relative to "images/".
struct NavImages {
    std::string first, previous, next, last;
    std::string firstOff, previousOff, nextOff, lastOff;
    std::string sort, sortedUp, sortedDown;
};

void SetEndUserStyleFlag();
void ClearEndUserStyleFlag();
bool IsEndUserStyle();

// A missing Application (no request) reads every value as not set.
TableStyle GetTableStyle(const platform::asp::Application* application);
NavImages GetNavImages(const platform::asp::Application* application);
FontStyle GetFontStyle(const platform::asp::Application* application, std::string_view key);

// -1 for a blank text, 0 for a text that is no 16-bit number, else the number rounded
// half to even.
int16_t ParseStyleNumber(std::string_view text);

// ` name="value"` with the value HTML-encoded; "" for an empty value.
std::string HtmlAttr(std::string_view name, std::string_view value);
// ` name="n"`; "" for -1.
std::string HtmlNumAttr(std::string_view name, int16_t n);
// "" without a face; else the font tag with size and colour where set, and <b> for bold.
std::string FontOpenTag(const FontStyle& font);
std::string FontCloseTag(const FontStyle& font);

}  // namespace omrial
