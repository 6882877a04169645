/*
 * Passes each vote to the current call's object context, and casts none when GetObjectContext
 * returns null.
 */
#include "components/support/MTS.h"

#include "platform/context/ObjectContext.h"

namespace support {

void MTS_SetComplete()
{
    if (auto* ctx = platform::context::GetObjectContext())
        ctx->SetComplete();
}

void MTS_SetAbort()
{
    if (auto* ctx = platform::context::GetObjectContext())
        ctx->SetAbort();
}

}  // namespace support
