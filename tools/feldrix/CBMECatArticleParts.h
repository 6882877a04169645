// The parts of an article record: its price details with their price entries, its feature
// blocks and its references to similar articles. The article handler owns them all and
// empties them after every ARTICLE.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

// A calendar date as the file gave it; year 0 means none was given.
struct CalendarDate {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
};

// One ARTICLE_PRICE.
struct CBMECatArticlePrice {
    explicit CBMECatArticlePrice(uint32_t currencyWidth) : currency(currencyWidth) {}
    ElementBuffer currency;
    int32_t priceType = 1;  // 1 net_list, 2 gros_list, 3 net_customer, 4 nrp
    std::vector<std::string> territories;
    float tax = 0;
    float priceFactor = 0;
    double lowerBound = 0;
    double amount = 0;
};

// One computed price line (filled by the price writer).
struct CBMECatPriceLine {
    double lowerBound = 0;
    double amount = 0;
};

// The ARTICLE_PRICE_DETAILS of one article: all its price entries and the validity dates.
struct CBMECatArticlePriceDetails {
    // The handler's instance starts with a current entry at once.
    explicit CBMECatArticlePriceDetails(uint32_t currencyWidth)
        : current(std::make_unique<CBMECatArticlePrice>(currencyWidth))
    {
    }
    CBMECatArticlePriceDetails() = default;

    int32_t productId = 0;
    std::string text;
    CalendarDate validStart;
    CalendarDate validEnd;
    std::unique_ptr<CBMECatArticlePrice> current;
    std::vector<std::unique_ptr<CBMECatArticlePrice>> entries;
    std::multimap<int64_t, std::unique_ptr<CBMECatPriceLine>> priceLines;

    void Reset()
    {
        current.reset();
        entries.clear();
        priceLines.clear();
        validStart.year = 0;
        validEnd.year = 0;
    }
};

// One ARTICLE_FEATURES block.
struct CBMECatArticleFeatures {
    CBMECatArticleFeatures(uint32_t groupWidth, uint32_t nameWidth, uint32_t valueWidth)
        : groupWidth(groupWidth), featureName(nameWidth), featureValue(valueWidth)
    {
    }
    uint32_t groupWidth;
    std::string groupName;
    ElementBuffer featureName;
    ElementBuffer featureValue;
    // Ordered by code unit; a repeated name keeps its first value.
    std::map<std::string, std::string> features;
};

// One ARTICLE_REFERENCE of type "similar".
struct CBMECatArticleReference {
    std::string targetArticleId;
    std::string catalogId;
    std::string catalogVersion;
    int32_t resolved = 0;
    int32_t referringProductId = 0;
};

}  // namespace feldrix
