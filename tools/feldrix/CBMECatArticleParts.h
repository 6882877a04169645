// The parts of an article record: its price details with their price entries, its feature
// blocks and its references to similar articles. The article handler owns them all and
// empties them after every ARTICLE.
//
// The price parts also write themselves: the price details turn their entries into price
// lines (one per entry and territory, ordered by lower bound) and each line becomes one
// CATALOGPRODUCTPRICE row, its upper quantity limit taken from the next tier of its territory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/Variant.h"
#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

class CBMECatArticleHandler;
struct CBMECatArticlePriceDetails;

// Currency codes found in CURRENCY during the run; a code not found is asked again.
extern std::set<std::string> g_knownCurrencies;

// A calendar date as the file gave it; year 0 means none was given.
struct CalendarDate {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    bool reported = false;  // the collector has already written a date error for it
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

    // Adds this entry's lines (one per territory) to the details; an entry without a
    // currency, here or in the header, gives message 138 and no line.
    int32_t BuildPriceLines(CBMECatArticlePriceDetails& details, platform::Date startDate,
                            std::optional<platform::Date> endDate, ConnectionRef catalogConnection,
                            const CBMECatArticleHandler& article);
};

// One CATALOGPRODUCTPRICE row to be written.
struct CBMECatPriceLine {
    int32_t productId = 0;
    std::string territory;  // "" for none: GROUPBY stays NULL
    double lowerBound = 0;
    platform::Date startDate;
    std::optional<platform::Date> endDate;
    std::string currency;
    double unitPrice = 0;
    float discountPercentage = 0;
    float taxPercentage = 0;
    double minimumQuantity = 1;
    int32_t priceQuantity = 1;

    // The tier's upper quantity limit: from the next tier's key, unlimited without one.
    int32_t QuantityTo(std::optional<int64_t> nextKey) const;
    // Writes the row unless the same price is stored already or its currency is unknown.
    int32_t InsertPriceLine(std::optional<int64_t> nextKey, ConnectionRef catalogConnection);
    // A price of the product for the same territory, tier, start date and currency.
    static bool PriceLineExists(int32_t productId, const std::string& territory, int32_t quantityTo,
                                platform::Date startDate, const std::string& currency, ConnectionRef catalogConnection);
    static bool CurrencyExists(const std::string& currency, ConnectionRef commonConnection);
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
    // Keyed by the lower bound cut to a whole number; equal keys keep their order of adding.
    std::multimap<int64_t, std::unique_ptr<CBMECatPriceLine>> priceLines;

    // Writes the rows of every entry for the article's product. E_FAIL, and nothing
    // written, when the validity dates are impossible or in the wrong order.
    int32_t InsertPrice(const CBMECatArticleHandler& article, ConnectionRef catalogConnection);
    // Files the line under its key; a line of the same key, territory and currency already
    // there is replaced by it, with a warning naming the article.
    void AddPriceLine(int64_t key, std::unique_ptr<CBMECatPriceLine> line, const CBMECatArticleHandler& article);
    // The days the prices are valid from (today when the file gives none) and to; E_FAIL
    // after an error line when a date does not exist or the end lies before the start.
    int32_t CheckDates(const CBMECatArticleHandler& article, platform::Date& start,
                       std::optional<platform::Date>& end) const;

    void Reset()
    {
        current.reset();
        entries.clear();
        priceLines.clear();
        validStart = {};
        validEnd = {};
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
