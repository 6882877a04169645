// Configuration: the configuration store. Keeps named sections of named, typed items
// ("INT" or "STRING", values optionally stored enciphered) in one XML file:
//
//   <Config>
//     <Section id="CONNECTIONS">
//       <Item><Name>PellionConnection_ConnectionDSN</Name><Type>STRING</Type><Value>cat</Value></Item>
//     </Section>
//   </Config>
//
// A store is loaded from an existing file and every change is written back to it at
// once. The section "CONNECTIONS" holds, per module M, the items M + "Connection_
// ConnectionDSN", "..._RuntimeUserName" and "..._RuntimePassword"; the item M +
// "Connection_ConnectionString" is virtual: reading it assembles "DSN=...;uid=...;pwd=..."
// and writing it splits such a string into the three items, all or none of them.
//
// Every member raises its failure as an automation error (0x80040000 + n); its twin
// with the suffix 2 returns that number instead, 0 on success. The object holds its own
// copy of the document: two objects on one file do not see each other's changes, and
// the last save wins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/Object.h"
#include "platform/xml/DomDocument.h"

namespace settara {

class Configuration : public platform::Object {
public:
    std::string className() const override { return "Configuration"; }
    const platform::DispatchTable& dispatchTable() const override;

    int32_t LoadConfigFile2(const std::string& i_sFileName);
    // Loads the file; on failure the store loaded before stays in place.
    void LoadConfigFile(const std::string& i_sFileName);
    // Stores the value into o_vValue only on success.
    int32_t GetValue2(const std::string& i_sSectionID, const std::string& i_sItemName, platform::Variant& o_vValue);
    platform::Variant GetValue(const std::string& i_sSectionID, const std::string& i_sItemName);
    int32_t SetValue2(const std::string& i_sSectionID, const std::string& i_sItemName,
                      const platform::Variant& i_vNewValue);
    void SetValue(const std::string& i_sSectionID, const std::string& i_sItemName, const platform::Variant& i_vNewValue);
    int32_t AddSection2(const std::string& i_sSectionID);
    void AddSection(const std::string& i_sSectionID);
    int32_t RemoveSection2(const std::string& i_sSectionID);
    void RemoveSection(const std::string& i_sSectionID);
    int32_t AddItem2(const std::string& i_sSectionID, const std::string& i_sItemName,
                     const platform::Variant& i_vItemValue);
    void AddItem(const std::string& i_sSectionID, const std::string& i_sItemName, const platform::Variant& i_vItemValue);
    int32_t RemoveItem2(const std::string& i_sSectionID, const std::string& i_sItemName);
    void RemoveItem(const std::string& i_sSectionID, const std::string& i_sItemName);
    // The item names of a section in document order, as an array (lower bound 0).
    platform::Variant GetItems(const std::string& i_sSectionID);
    std::string GetConnectionString(const std::string& i_sModuleName);

    // The path of the loaded store ("" when none).
    const std::string& path() const { return m_path; }

    // The module name of an item name: the text before the first "Connection_" (any
    // case), "" when there is none or it stands first.
    static std::string p_GetModuleName(const std::string& itemName);

private:
    // A checked change of one item: its Value element and the text to put there.
    struct PendingValue {
        platform::xml::DomNodePtr element;
        std::string text;
    };

    platform::xml::DomDocumentPtr p_LoadConfigStore(const std::string& fileName);
    void p_Save();
    std::string p_BuildConnectionString(const std::string& moduleName);
    void p_SetConnectionString(const std::string& itemName, const platform::Variant& value);
    // Every check of SetValue, raising as it does; changes nothing.
    PendingValue p_PrepareValue(const std::string& section, const std::string& item, const platform::Variant& value);
    void checkStore() const;

    platform::xml::DomDocumentPtr m_doc;
    std::string m_path;
};

}  // namespace settara
