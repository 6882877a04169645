#include "platform/context/Intrinsics.h"

#include <optional>

namespace platform::context {

namespace {
thread_local std::optional<Intrinsics> t_intrinsics;
}

RequestScope::RequestScope(Intrinsics intrinsics) : m_hadPrevious(t_intrinsics.has_value())
{
    if (m_hadPrevious)
        m_previous = std::move(*t_intrinsics);
    t_intrinsics = std::move(intrinsics);
}

RequestScope::~RequestScope()
{
    if (m_hadPrevious)
        t_intrinsics = std::move(m_previous);
    else
        t_intrinsics.reset();
}

const Intrinsics* currentIntrinsics() { return t_intrinsics ? &*t_intrinsics : nullptr; }

}  // namespace platform::context
