#include "directory/dirbridge/DirbridgeReporting.h"

namespace dirbridge {

const ErrorReporting& DirbridgeReporting()
{
    static std::mutex lock;
    static const ErrorReporting reporting{"Nexaris Portalix", &lock};
    return reporting;
}

}  // namespace dirbridge
