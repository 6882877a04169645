// DomNodeList: a list of nodes as selectNodes, childNodes and getElementsByTagName give
// it. The list is a snapshot taken when it was made: changes to the tree afterwards
// neither add nor drop entries, so a caller may remove the listed nodes while walking it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/xml/DomNode.h"

namespace platform::xml {

class DomNodeList : public Object {
public:
    explicit DomNodeList(std::vector<DomNodePtr> nodes) : m_nodes(std::move(nodes)) {}

    std::string className() const override { return "IXMLDOMNodeList"; }
    const DispatchTable& dispatchTable() const override;

    int32_t length() const { return static_cast<int32_t>(m_nodes.size()); }
    // Null outside 0 .. length - 1, as scripts test for Nothing.
    DomNodePtr item(int32_t index) const;
    // The iterator of the list: the next node or null at the end; reset starts again.
    DomNodePtr nextNode();
    void reset() { m_position = 0; }

    auto begin() const { return m_nodes.begin(); }
    auto end() const { return m_nodes.end(); }

private:
    std::vector<DomNodePtr> m_nodes;
    size_t m_position = 0;
};

}  // namespace platform::xml
