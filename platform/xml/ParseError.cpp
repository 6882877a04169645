#include "platform/xml/ParseError.h"

namespace platform::xml {

const DispatchTable& ParseError::dispatchTable() const
{
    using E = DispatchTable::Entry<ParseError>;
    constexpr auto Get = InvokeKind::PropertyGet;
    static const DispatchTable table = DispatchTable::of<ParseError>({
        E{"errorCode", Get, 0, [](ParseError& e, Args&) { return Variant(e.errorCode); }, 0},
        E{"url", Get, 0, [](ParseError& e, Args&) { return Variant(e.url); }},
        E{"reason", Get, 0, [](ParseError& e, Args&) { return Variant(e.reason); }},
        E{"srcText", Get, 0, [](ParseError& e, Args&) { return Variant(e.srcText); }},
        E{"line", Get, 0, [](ParseError& e, Args&) { return Variant(e.line); }},
        E{"linepos", Get, 0, [](ParseError& e, Args&) { return Variant(e.linepos); }},
        E{"filepos", Get, 0, [](ParseError& e, Args&) { return Variant(e.filepos); }},
    });
    return table;
}

}  // namespace platform::xml
