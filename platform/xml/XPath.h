// XPath helpers: text values put into XPath expressions.
#pragma once

#include <string>
#include <string_view>

namespace platform::xml {

// An XPath 1.0 string literal whose value is exactly `value`: between apostrophes,
// between quotation marks when the value holds an apostrophe, and a concat() of pieces
// when it holds both. Whatever the value, the expression around it keeps its meaning.
std::string xpathLiteral(std::string_view value);

}  // namespace platform::xml
