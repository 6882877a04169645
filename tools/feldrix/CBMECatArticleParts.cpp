// The price writers of the article parts: validity dates, price lines per entry and
// territory, the tier limits and the CATALOGPRODUCTPRICE rows.
#include "tools/feldrix/CBMECatArticleParts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatArticleHandler.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"

namespace feldrix {

using platform::Variant;
using platform::ado::Recordset;

// Only InsertPriceLine adds to it, after CurrencyExists succeeds on the common connection; nothing
// here empties it, so a code once found is not queried again for the rest of the run.
std::set<std::string> g_knownCurrencies;

namespace {

// Equal to the largest int32_t value; QuantityTo returns it for the topmost tier of a territory
// and also clamps larger limits to it.
constexpr int32_t kNoLimit = 2147483647;

// The calendar day of a date the file gave, or none when no such day exists (31 February,
// a year outside 1000..9999).
std::optional<platform::Date> dayOf(const CalendarDate& date)
{
    if (date.year < 1000 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31)
        return std::nullopt;
    platform::Date d = platform::DateSerial(date.year, date.month, date.day);
    // DateSerial carries an overlong day into the next month, so 30 February comes back as a day
    // of March; a month or day that differs from the input marks the date as nonexistent.
    if (platform::Month(d) != date.month || platform::Day(d) != date.day)
        return std::nullopt;
    return d;
}

// The day as the date columns compare it.
std::string isoDay(platform::Date d)
{
    // Sixteen bytes hold the ten characters of YYYY-MM-DD plus the terminator, since dayOf only
    // lets years 1000..9999 through.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", platform::Year(d), platform::Month(d), platform::Day(d));
    return text;
}

}  // namespace

int32_t CBMECatArticlePriceDetails::CheckDates(const CBMECatArticleHandler& article, platform::Date& start,
                                              std::optional<platform::Date>& end) const
{
    // A day that does not exist cannot be stored; the collector has reported the dates it
    // could see were wrong, the rest are reported here. Either way the upload fails.
    auto badDate = [&](const CalendarDate& date, int messageId) {
        // The reported flag keeps the collector's earlier message from being written a second
        // time.
        if (!date.reported)
            g_uploadLog.LogId(logError, messageId, article.GetShortDescription().c_str());
        g_bUploadError = true;
        return E_FAIL;
    };
    start = platform::Today();
    // Year 0 is the CalendarDate default, so a start the file never set leaves today in place.
    if (validStart.year != 0) {
        auto day = dayOf(validStart);
        if (!day)
            return badDate(validStart, 1018);
        start = *day;
    }
    // Cleared first because the caller's optional may already hold a value; an article with no end
    // date must reach its rows with PRICEEXPIRYDATE unset.
    end.reset();
    if (validEnd.year != 0) {
        end = dayOf(validEnd);
        if (!end)
            return badDate(validEnd, 1019);
        // The file's own dates: a price without a start date that the file ends in the past
        // is ended, not refused (the stored prices it replaces must go).
        if (validStart.year != 0 && CBMECatArticleHandler::CompareDates(validStart, validEnd) > 0) {
            g_uploadLog.LogId(logError, 153, article.GetShortDescription().c_str());
            return E_FAIL;
        }
    }
    return S_OK;
}

int32_t CBMECatArticlePriceDetails::InsertPrice(const CBMECatArticleHandler& article, ConnectionRef catalog)
{
    productId = article.GetProductID();
    platform::Date start;
    std::optional<platform::Date> end;
    if (FAILED(CheckDates(article, start, end)))
        return E_FAIL;

    // Every entry files its lines into priceLines first; the upper limits below need all tiers of
    // every territory, so rows can only be written once this loop is done.
    for (auto& entry : entries)
        entry->BuildPriceLines(*this, start, end, catalog, article);

    // The multimap runs in ascending key order, so the first later line of the same territory with
    // a larger key is the next tier. Example: keys 1 (DE), 1 (AT) and 10 (DE) give the DE line at
    // 1 the next key 10, and both other lines get none.
    for (auto it = priceLines.begin(); it != priceLines.end(); ++it) {
        // The next tier is the next greater lower bound among the lines of the same territory.
        std::optional<int64_t> nextKey;
        for (auto later = std::next(it); later != priceLines.end(); ++later)
            if (later->first > it->first && later->second->territory == it->second->territory) {
                nextKey = later->first;
                break;
            }
        it->second->InsertPriceLine(nextKey, catalog);
    }
    return S_OK;
}

int32_t CBMECatArticlePrice::BuildPriceLines(CBMECatArticlePriceDetails& details, platform::Date startDate,
                                             std::optional<platform::Date> endDate, ConnectionRef,
                                             const CBMECatArticleHandler& article)
{
    // The header fills in whatever the entry leaves empty, and the filled-in currency and
    // territories stay on the entry itself.
    const auto& h = HeaderBefore("articles");
    if (currency.text.empty())
        currency.text = h.GetCurrency();
    // With no currency in the entry or the header, only this entry is dropped with S_OK, so the
    // article's other entries are still built.
    if (currency.text.empty()) {
        g_uploadLog.LogId(logError, 138, "");
        return S_OK;
    }
    // Gross list prices are stored net of their tax.
    if (priceType == 2 && amount != 0)
        amount = amount / (1 + tax);
    if (territories.empty())
        territories = h.GetTerritories();
    // One empty territory gives a single line whose GROUPBY stays NULL.
    if (territories.empty())
        territories.emplace_back();

    // A price quantity of 0 counts as 1, which keeps the unitPrice division finite; a price of 50
    // for 10 units gives a unit price of 5.
    int32_t quantity = article.GetPriceQuantity() == 0 ? 1 : article.GetPriceQuantity();
    double minimum = article.GetMinimumQuantity() == 0 ? 1.0 : article.GetMinimumQuantity();
    for (const auto& territory : territories) {
        auto line = std::make_unique<CBMECatPriceLine>();
        line->productId = article.GetProductID();
        line->territory = territory;
        line->lowerBound = lowerBound;
        line->startDate = startDate;
        line->endDate = endDate;
        line->currency = currency.text;
        line->priceQuantity = quantity;
        line->unitPrice = amount / quantity;
        // A factor of 0.8 becomes a 20 % discount; a factor of 0 or below stores 0.
        line->discountPercentage = priceFactor > 0 ? (1 - priceFactor) * 100 : 0;
        // A tax given as a fraction, such as 0.19, is stored as 19.
        line->taxPercentage = tax * 100;
        line->minimumQuantity = minimum;
        // The key drops the fraction, so lower bounds 10 and 10.7 share key 10. Clamping to ±9e18
        // keeps the cast to int64_t in range, and NaN or infinity become key 0.
        double key = std::trunc(lowerBound);
        key = std::isfinite(key) ? std::clamp(key, -9.0e18, 9.0e18) : 0;
        details.AddPriceLine(static_cast<int64_t>(key), std::move(line), article);
    }
    return S_OK;
}

void CBMECatArticlePriceDetails::AddPriceLine(int64_t key, std::unique_ptr<CBMECatPriceLine> line,
                                              const CBMECatArticleHandler& article)
{
    // Two entries of one tier for the same buyers (net_list, then net_customer): a buyer's
    // tier choice could take either row, so only the later one in the file is written.
    auto [first, last] = priceLines.equal_range(key);
    for (auto it = first; it != last; ++it) {
        CBMECatPriceLine& earlier = *it->second;
        if (earlier.territory != line->territory || earlier.currency != line->currency)
            continue;
        auto amount = [](double value) {
            char text[64];
            std::snprintf(text, sizeof text, "%g", value);
            return std::string(text);
        };
        // Message 1040 supplies the territory phrase only when a territory exists; otherwise that
        // part of the warning is empty.
        std::string territory = line->territory.empty() ? std::string()
                                                        : FormatMessage(LoadMessage(1040).c_str(), line->territory.c_str());
        g_uploadLog.LogId(logWarning, 1039, article.GetSupplierAid().c_str(), line->currency.c_str(),
                          amount(line->lowerBound).c_str(), territory.c_str(), amount(line->unitPrice).c_str(),
                          amount(earlier.unitPrice).c_str());
        // The new line takes the earlier one's slot, keeping its position among equal keys.
        it->second = std::move(line);
        return;
    }
    priceLines.emplace(key, std::move(line));
}

int32_t CBMECatPriceLine::QuantityTo(std::optional<int64_t> nextKey) const
{
    if (!nextKey)
        return kNoLimit;
    // The limit is the next tier's lower bound less the minimum quantity: next key 10 with minimum
    // 1 gives 9, and with minimum 5 gives 5.
    double limit = std::trunc(static_cast<double>(*nextKey) - minimumQuantity);
    return static_cast<int32_t>(std::clamp(limit, double(INT32_MIN), double(kNoLimit)));
}

int32_t CBMECatPriceLine::InsertPriceLine(std::optional<int64_t> nextKey, ConnectionRef catalog)
{
    int32_t quantityTo = QuantityTo(nextKey);
    // A row with the same product, territory, computed upper limit, start day and currency is left
    // as it is, so loading the same prices again adds no duplicate.
    if (PriceLineExists(productId, territory, quantityTo, startDate, currency, catalog))
        return S_OK;
    if (!g_knownCurrencies.count(currency)) {
        // The check runs on g_commonConnection, not on the catalog connection passed in;
        // CurrencyExists throws when that connection is not open, and the error leaves this
        // method.
        if (!CurrencyExists(currency, g_commonConnection)) {
            g_uploadLog.LogId(logError, 138, currency.c_str());
            return S_OK;
        }
        g_knownCurrencies.insert(currency);
    }

    auto rs = Recordset::create();
    rs->setActiveConnection(catalog);
    // WHERE 0=1 opens an empty keyset recordset that serves only for AddNew, while the table hints
    // lock CATALOGPRODUCTPRICE for the insert.
    rs->Open(Variant("SELECT * FROM CATALOGPRODUCTPRICE WITH(TABLOCKX, HOLDLOCK)  WHERE 0=1"), Variant::missing(),
             platform::ado::adOpenKeyset, platform::ado::adLockPessimistic, -1);
    rs->AddNew();
    auto set = [&](const char* column, const Variant& value) {
        rs->GetFields()->Item(std::string_view(column))->setValue(value);
    };
    set("PRODUCTID", Variant(productId));
    // Leaving GROUPBY unset when there is no territory matches the IS NULL test in
    // PriceLineExists.
    if (!territory.empty())
        set("GROUPBY", Variant(territory));
    set("QUANTITYTO", Variant(quantityTo));
    set("PRICEEFFECTIVEDATE", Variant(startDate));
    if (endDate)
        set("PRICEEXPIRYDATE", Variant(*endDate));
    set("CURRENCYCODE", Variant(currency));
    set("PRICE", Variant(unitPrice));
    set("DISCOUNTPERC", Variant(discountPercentage));
    // A tax of 19 meant as 19 % would be 1900 %: the row goes in without it and the upload fails.
    if (taxPercentage >= 1000) {
        g_uploadLog.LogId(logError, 1021);
        g_bUploadError = true;
    } else {
        set("PRICETAXPERCENTAGE", Variant(taxPercentage));
    }
    // A failed Update is cancelled so the recordset leaves edit mode before Close. The run is
    // flagged as failed, but the method still returns S_OK.
    try {
        rs->Update();
    } catch (const platform::Error& e) {
        rs->CancelUpdate();
        g_uploadLog.LogId(logError, 1023, static_cast<long>(productId), e.description().c_str());
        g_bUploadError = true;
    }
    rs->Close();
    return S_OK;
}

bool CBMECatPriceLine::PriceLineExists(int32_t productId, const std::string& territory, int32_t quantityTo,
                                       platform::Date startDate, const std::string& currency, ConnectionRef catalog)
{
    std::string sql = "SELECT PRICEID FROM CATALOGPRODUCTPRICE WHERE PRODUCTID =" +
                      std::to_string(static_cast<uint32_t>(productId)) +
                      (territory.empty() ? std::string(" AND GROUPBY IS NULL")
                                         : " AND GROUPBY='" + EscapeSqlQuotes(territory) + "'") +
                      " AND  QUANTITYTO =" + std::to_string(quantityTo) + " AND PRICEEFFECTIVEDATE ='" +
                      isoDay(startDate) + "'" + " AND CURRENCYCODE='" + EscapeSqlQuotes(currency) + "'" +
                      " ORDER BY PRODUCTID,GROUPBY,QUANTITYTO,PRICEEFFECTIVEDATE ";
    // QueryScalarId gives -1 when no row matches, so any other id means the price is already
    // stored.
    return QueryScalarId(sql, catalog) != -1;
}

bool CBMECatPriceLine::CurrencyExists(const std::string& currency, ConnectionRef common)
{
    // An empty code is never looked up and counts as unknown, so its line is logged with message
    // 138 and skipped.
    if (currency.empty())
        return false;
    if (!common)
        throw platform::Error(E_FAIL, "Feldrix", "The common database is not open.");
    return !QueryText("SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYCODE = '" + EscapeSqlQuotes(currency) + "'",
                      common)
                .empty();
}

}  // namespace feldrix
