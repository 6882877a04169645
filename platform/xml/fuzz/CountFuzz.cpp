// Differential libFuzzer target of the attribute bound: on any document libxml2 reads
// without an error, the most attributes one element carries, as libxml2 reports them to
// its SAX handler (written ones, namespace declarations and defaults), is what
// AttributeCounter finds, read in one piece or in several. Both ways of decoding are
// tried: as the document declares (libxml2 given no encoding) and as UTF-8.
//
// The counter may count more in two places: defaulted namespace declarations (libxml2
// drops one that repeats the binding in scope, which the counter cannot tell without the
// values), and what follows a NUL character, where libxml2 stops reading as if the
// document ended but the counter reads on.
#include <libxml/SAX2.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/xml/DocumentBounds.h"

namespace {

using platform::xml::AttributeCounter;

// Large enough that no element of an input the fuzzer makes goes over it.
constexpr size_t kLimit = size_t(1) << 20;

size_t g_most = 0;
bool g_error = false;

void startElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                  const xmlChar** namespaces, int nbAttributes, int nbDefaulted, const xmlChar** attributes)
{
    g_most = std::max(g_most, static_cast<size_t>(nbNamespaces + nbAttributes));
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                          attributes);
}

void quiet(void*, const char*, ...) {}

void onError(void*, xmlErrorPtr error)
{
    if (error->level >= XML_ERR_ERROR)
        g_error = true;
}

void findNamespaceDefault(void* payload, void* data, const xmlChar*)
{
    auto* attribute = static_cast<xmlAttributePtr>(payload);
    bool declaration = (attribute->prefix && xmlStrEqual(attribute->prefix, BAD_CAST "xmlns")) ||
                       (!attribute->prefix && xmlStrEqual(attribute->name, BAD_CAST "xmlns"));
    if (declaration && attribute->defaultValue)
        *static_cast<bool*>(data) = true;
}

// libxml2's count, or nothing when it does not read the document without an error.
// `mayCountMore` tells whether its DTD defaults a namespace declaration or it stopped
// before the end of the document.
std::optional<size_t> libxml2Count(std::string_view input, const char* encoding, bool& mayCountMore)
{
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return std::nullopt;
    ctxt->sax->startElementNs = startElement;
    ctxt->sax->serror = onError;
    g_most = 0;
    g_error = false;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, input.data(), static_cast<int>(input.size()), nullptr, encoding,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES);
    bool read = doc && ctxt->wellFormed && !g_error;
    mayCountMore = ctxt->input && ctxt->input->cur < ctxt->input->end;
    if (doc && doc->intSubset && doc->intSubset->attributes)
        xmlHashScan(static_cast<xmlAttributeTablePtr>(doc->intSubset->attributes), findNamespaceDefault,
                    &mayCountMore);
    if (doc)
        xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    if (!read)
        return std::nullopt;
    return g_most;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xmlInitParser();
    // libxml2 reports undecodable input outside the parser's handlers; the runs stay quiet.
    xmlSetGenericErrorFunc(nullptr, quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (auto encoding : {AttributeCounter::Encoding::Declared, AttributeCounter::Encoding::Utf8}) {
        AttributeCounter whole(kLimit, encoding);
        const bool within = whole.feed(input) && whole.finish();

        AttributeCounter pieces(kLimit, encoding);
        bool piecesWithin = true;
        const size_t step = size > 0 ? 1 + data[size - 1] % 17 : 1;
        for (size_t at = 0; at < size && piecesWithin; at += step)
            piecesWithin = pieces.feed(input.substr(at, step));
        piecesWithin = piecesWithin && pieces.finish();
        if (within != piecesWithin || (within && whole.mostAttributes() != pieces.mostAttributes()))
            __builtin_trap();
        if (!within)
            continue;  // refused before the parser would see it

        bool mayCountMore = false;
        auto counted = libxml2Count(input, encoding == AttributeCounter::Encoding::Utf8 ? "UTF-8" : nullptr,
                                    mayCountMore);
        if (!counted)
            continue;
        if (mayCountMore ? whole.mostAttributes() < *counted : whole.mostAttributes() != *counted)
            __builtin_trap();
    }
    return 0;
}
