// RegisteredUserEntry: one user of the RegisteredUserTable, keyed by its GUID as wide text.
#pragma once

#include <string_view>

#include "filter/KeyedEntry.h"
#include "filter/UserRecord.h"

namespace gatewick {

class RegisteredUserEntry final : public KeyedEntry {
public:
    explicit RegisteredUserEntry(const UserRecord& user) : record(user)
    {
        auto guid = fieldText(user.GUID);
        for (size_t i = 0; i < guid.size(); ++i)
            m_key[i] = static_cast<unsigned char>(guid[i]);
        m_keyLength = guid.size();
    }

    std::u16string_view key() const override { return std::u16string_view(m_key, m_keyLength); }

    UserRecord record;

private:
    char16_t m_key[40] = {};
    size_t m_keyLength = 0;
};

}  // namespace gatewick
