// UserRecord: filling the fixed-width fields.
#include "filter/UserRecord.h"

#include <cstring>

namespace gatewick {

void setField(char* field, size_t width, std::string_view value)
{
    size_t n = value.size() < width ? value.size() : width - 1;
    // Back off continuation bytes so that no character is cut in half.
    if (n < value.size())
        while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(field, value.data(), n);
    std::memset(field + n, 0, width - n);
}

}  // namespace gatewick
