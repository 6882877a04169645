#include "platform/xml/DomNodeList.h"

#include <charconv>

#include "platform/automation/Error.h"

namespace platform::xml {

DomNodePtr DomNodeList::item(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_nodes.size())
        return nullptr;
    return m_nodes[static_cast<size_t>(index)];
}

DomNodePtr DomNodeList::nextNode()
{
    if (m_position >= m_nodes.size())
        return nullptr;
    return m_nodes[m_position++];
}

const DispatchTable& DomNodeList::dispatchTable() const
{
    using E = DispatchTable::Entry<DomNodeList>;
    auto orNothing = [](const DomNodePtr& n) { return n ? Variant(n) : Variant::nothing(); };
    static const DispatchTable table = DispatchTable::of<DomNodeList>({
        E{"item", InvokeKind::PropertyGet, 1,
          [orNothing](DomNodeList& l, Args& a) {
              const Variant& v = a.required(0);
              int32_t i = -1;
              if (v.type() == vbInteger)
                  i = v.asInteger();
              else if (v.type() == vbLong)
                  i = v.asLong();
              else if (v.type() == vbByte)
                  i = v.asByte();
              else if (v.type() == vbDouble)
                  i = static_cast<int32_t>(v.asDouble());
              else if (!v.isString() ||
                       std::from_chars(v.asString().data(), v.asString().data() + v.asString().size(), i).ec !=
                           std::errc())
                  raiseStandard(err::TypeMismatch, "platform.xml");
              return orNothing(l.item(i));
          },
          0},
        E{"length", InvokeKind::PropertyGet, 0, [](DomNodeList& l, Args&) { return Variant(l.length()); }},
        E{"nextNode", InvokeKind::Method, 0, [orNothing](DomNodeList& l, Args&) { return orNothing(l.nextNode()); }},
        E{"reset", InvokeKind::Method, 0,
          [](DomNodeList& l, Args&) {
              l.reset();
              return Variant();
          }},
    });
    return table;
}

}  // namespace platform::xml
