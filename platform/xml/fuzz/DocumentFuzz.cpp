// libFuzzer target over the attribute bound read ahead of the XML parser: any input, fed
// whole or in pieces, gets the same answer, and for a document that libxml2 reads (no
// document type, UTF-8) the bound refuses exactly when an element carries more
// attributes (namespace declarations included) than the limit. Where libxml2 stops at a
// NUL character as if the document ended there, the bound reads on and may refuse more.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml/DocumentBounds.h"

namespace {

constexpr size_t kLimit = 3;

size_t mostAttributes(xmlNodePtr node)
{
    size_t most = 0;
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        size_t n = 0;
        for (xmlAttrPtr a = node->properties; a; a = a->next)
            ++n;
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
            ++n;
        size_t below = mostAttributes(node->children);
        most = std::max({most, n, below});
    }
    return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    platform::xml::AttributeCounter whole(kLimit);
    const bool within = whole.feed(input);

    platform::xml::AttributeCounter pieces(kLimit);
    bool piecesWithin = true;
    const size_t step = size > 0 ? 1 + data[0] % 13 : 1;
    for (size_t at = 0; at < size && piecesWithin; at += step)
        piecesWithin = pieces.feed(input.substr(at, step));
    if (within != piecesWithin)
        __builtin_trap();

    if (size == 0 || input[0] != '<' || input.find("<!D") != std::string_view::npos ||
        input.find("encoding") != std::string_view::npos)
        return 0;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return 0;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, input.data(), static_cast<int>(size), nullptr, "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool stoppedEarly = ctxt->input && ctxt->input->cur < ctxt->input->end;
    xmlFreeParserCtxt(ctxt);
    if (!doc)
        return 0;
    const bool over = mostAttributes(doc->children) > kLimit;
    xmlFreeDoc(doc);
    if (over ? within : !within && !stoppedEarly)
        __builtin_trap();
    return 0;
}
