// Faqlist: adds entries to the catalog's FAQ list (FAQISSUE) and lists the FAQ categories
// and visibility options for the pages. Holds nothing between calls; never votes commit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"

namespace pellion {

class Faqlist : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.Faqlist";
    static constexpr const char* ClassID = "{E19ABB44-C03F-4BE0-80D1-EFB5EAF089FE}";

    std::string className() const override { return "Faqlist"; }
    const platform::DispatchTable& dispatchTable() const override;

    // The new entry's FAQISSUEID. Product 0 stores no product; the date is today's,
    // whatever iDate holds.
    int32_t AddIssue(int32_t iProductID, int32_t iProductCategoryID, int32_t iFAQCategoryID,
                     int32_t iVisibilityOption, const std::string& iDescription, const std::string& iQuestion,
                     const std::string& iAnswer, const std::string& iDate, const std::string& iAttachment,
                     const std::string& iLink);
    // FAQCATEGORYID -> FAQCATEGORYDESCRIPTION.
    platform::ObjectPtr GetFAQCategories();
    // VISIBILITYID -> VISIBILITYDESCRIPTION.
    platform::ObjectPtr GetFAQVisibilityOptions();
};

}  // namespace pellion
