// SqlServerSemantics: the collations and functions that give translated statements SQL
// Server's comparison rules on a SQLite handle.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>

#include "platform/ado/dialect/DateText.h"
#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/LikePattern.h"
#include "platform/ado/dialect/SqlServerType.h"
#include "platform/automation/Error.h"

namespace platform::ado::dialect {

namespace {

// One collator per registration: SQLite serialises the calls on a handle, and ICU collators
// must not be shared between threads.
UCollator* openCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("", &status);
    if (U_FAILURE(status))
        throw platform::Error(platform::err::E_FAIL, ErrorSource,
                              std::string("The ICU collator cannot be opened: ") + u_errorName(status));
    // Secondary strength: letters and accents count, letter case and width do not.
    ucol_setStrength(c, UCOL_SECONDARY);
    return c;
}

void closeCollator(void* p) { ucol_close(static_cast<UCollator*>(p)); }

int trimmedLength(const void* s, int n)
{
    const auto* b = static_cast<const char*>(s);
    while (n > 0 && b[n - 1] == ' ')
        --n;
    return n;
}

int compareText(void* arg, int n1, const void* s1, int n2, const void* s2)
{
    n1 = trimmedLength(s1, n1);
    n2 = trimmedLength(s2, n2);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(arg), static_cast<const char*>(s1), n1,
                                          static_cast<const char*>(s2), n2, &status);
    if (U_FAILURE(status)) {
        // Not UTF-8: fall back to the bytes, which still orders consistently.
        int c = std::memcmp(s1, s2, static_cast<size_t>(std::min(n1, n2)));
        return c != 0 ? c : n1 - n2;
    }
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Dates of any accepted form compare as dates; texts that are no date sort after every date
// and among themselves by their bytes, so the order stays total.
int compareDates(void*, int n1, const void* s1, int n2, const void* s2)
{
    auto a = parseDateText(std::string_view(static_cast<const char*>(s1), static_cast<size_t>(n1)));
    auto b = parseDateText(std::string_view(static_cast<const char*>(s2), static_cast<size_t>(n2)));
    if (a && b) {
        int64_t ka = dateKey(*a), kb = dateKey(*b);
        return ka < kb ? -1 : ka > kb ? 1 : 0;
    }
    if (a)
        return -1;
    if (b)
        return 1;
    int c = std::memcmp(s1, s2, static_cast<size_t>(std::min(n1, n2)));
    return c != 0 ? c : n1 - n2;
}

std::string_view textOf(sqlite3_value* v)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return t ? std::string_view(t, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // SQLite calls like(pattern, text [, escape]) for "text LIKE pattern [ESCAPE e]".
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::optional<int32_t> escape;
    if (argc == 3) {
        auto e = decodeUtf8(textOf(argv[2]));
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "The escape character of LIKE must be one character.", -1);
            return;
        }
        escape = e[0];
    }
    auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern || pattern->escape() != escape) {
        pattern = new LikePattern(textOf(argv[0]), escape);
        sqlite3_set_auxdata(ctx, 0, pattern, [](void* p) { delete static_cast<LikePattern*>(p); });
        // SQLite may free it at once when the pattern is not constant: fetch it again.
        pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!pattern) {
            LikePattern once(textOf(argv[0]), escape);
            sqlite3_result_int(ctx, once.matches(textOf(argv[1]), static_cast<UCollator*>(sqlite3_user_data(ctx))));
            return;
        }
    }
    sqlite3_result_int(ctx, pattern->matches(textOf(argv[1]), static_cast<UCollator*>(sqlite3_user_data(ctx))));
}

void getdateFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    DateParts d;
    d.year = local.tm_year + 1900;
    d.month = local.tm_mon + 1;
    d.day = local.tm_mday;
    d.hour = local.tm_hour;
    d.minute = local.tm_min;
    d.second = local.tm_sec;
    d.millisecond = static_cast<int>(ms % 1000);
    std::string s = formatStorageDate(d);
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// LEN: characters (UTF-16 code units, as SQL Server counts them) without trailing blanks.
void lenFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string_view t = textOf(argv[0]);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    int64_t units = 0;
    for (int32_t c : decodeUtf8(t))
        units += c > 0xFFFF ? 2 : 1;
    sqlite3_result_int64(ctx, units);
}

template <bool Upper>
void caseFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string_view t = textOf(argv[0]);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(t.data(), static_cast<int32_t>(t.size())));
    if (Upper)
        u.toUpper(icu::Locale::getRoot());
    else
        u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// The value SQL Server stores in a bit column: 0 or 1, from numbers and from 'true'/'false'.
void bitFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER:
        sqlite3_result_int(ctx, sqlite3_value_int64(v) != 0);
        return;
    case SQLITE_FLOAT:
        sqlite3_result_int(ctx, sqlite3_value_double(v) != 0.0);
        return;
    default:
        break;
    }
    std::string t(textOf(v));
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    for (auto& c : t)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (t == "true") {
        sqlite3_result_int(ctx, 1);
    } else if (t == "false") {
        sqlite3_result_int(ctx, 0);
    } else {
        std::string msg = "Conversion failed when converting the nvarchar value '" + std::string(textOf(v)) +
                          "' to data type bit.";
        sqlite3_result_error(ctx, msg.c_str(), -1);
    }
}

// The value SQL Server stores in a datetime column, in the one stored form.
void datetimeFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::optional<DateParts> d;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        // A yyyymmdd text that the column's numeric affinity turned into a number, or else
        // a day count from 1900-01-01, as SQL Server converts numbers.
        double n = sqlite3_value_double(v);
        if (type == SQLITE_INTEGER && n >= 17530101 && n <= 99991231)
            d = parseDateText(std::to_string(sqlite3_value_int64(v)));
        if (!d && n > -53690 && n < 2958464)
            d = fromAutomationDate(n + 2);
    } else {
        d = parseDateText(textOf(v));
    }
    if (!d) {
        sqlite3_result_error(ctx, "Conversion failed when converting date and/or time from character string.", -1);
        return;
    }
    std::string s = formatStorageDate(*d);
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// SQLSERVER_COLUMN_INFO(declared type, field): one sp_columns value of a column.
void columnInfoFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto info = describeDeclaredType(textOf(argv[0]));
    std::string_view field = textOf(argv[1]);
    if (!info) {
        sqlite3_result_null(ctx);
        return;
    }
    auto optional = [&](const std::optional<int>& v) {
        if (v)
            sqlite3_result_int(ctx, *v);
        else
            sqlite3_result_null(ctx);
    };
    if (field == "TYPE_NAME")
        sqlite3_result_text(ctx, info->name.c_str(), -1, SQLITE_TRANSIENT);
    else if (field == "DATA_TYPE") sqlite3_result_int(ctx, info->dataType);
    else if (field == "PRECISION") sqlite3_result_int(ctx, info->precision);
    else if (field == "LENGTH") sqlite3_result_int(ctx, info->length);
    else if (field == "SCALE") optional(info->scale);
    else if (field == "RADIX") optional(info->radix);
    else if (field == "SQL_DATA_TYPE") sqlite3_result_int(ctx, info->sqlDataType);
    else if (field == "SQL_DATETIME_SUB") optional(info->datetimeSub);
    else if (field == "CHAR_OCTET_LENGTH") optional(info->octetLength);
    else if (field == "SS_DATA_TYPE") sqlite3_result_int(ctx, info->ssDataType);
    else sqlite3_result_null(ctx);
}

void check(sqlite3* db, int rc, const char* what)
{
    if (rc != SQLITE_OK)
        throw platform::Error(platform::err::E_FAIL, ErrorSource,
                              std::string("Cannot register ") + what + ": " + sqlite3_errmsg(db));
}

}  // namespace

void registerSqlServerSemantics(sqlite3* db)
{
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr), "the quoting rules");
    check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr), "the quoting rules");

    UCollator* textCollator = openCollator();
    check(db, sqlite3_create_collation_v2(db, "SQLSERVER_CI", SQLITE_UTF8, textCollator, compareText, closeCollator),
          "SQLSERVER_CI");
    check(db, sqlite3_create_collation_v2(db, "SQLSERVER_DATE", SQLITE_UTF8, nullptr, compareDates, nullptr),
          "SQLSERVER_DATE");

    for (int argc : {2, 3}) {
        UCollator* likeCollator = openCollator();
        check(db, sqlite3_create_function_v2(db, "like", argc, pure, likeCollator, likeFunction, nullptr, nullptr,
                                             closeCollator),
              "like");
    }
    check(db, sqlite3_create_function_v2(db, "GETDATE", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, getdateFunction,
                                         nullptr, nullptr, nullptr),
          "GETDATE");
    check(db, sqlite3_create_function_v2(db, "LEN", 1, pure, nullptr, lenFunction, nullptr, nullptr, nullptr), "LEN");
    check(db, sqlite3_create_function_v2(db, "UPPER", 1, pure, nullptr, caseFunction<true>, nullptr, nullptr, nullptr),
          "UPPER");
    check(db, sqlite3_create_function_v2(db, "LOWER", 1, pure, nullptr, caseFunction<false>, nullptr, nullptr, nullptr),
          "LOWER");
    check(db, sqlite3_create_function_v2(db, "SQLSERVER_BIT", 1, pure, nullptr, bitFunction, nullptr, nullptr, nullptr),
          "SQLSERVER_BIT");
    check(db, sqlite3_create_function_v2(db, "SQLSERVER_DATETIME", 1, pure, nullptr, datetimeFunction, nullptr, nullptr,
                                         nullptr),
          "SQLSERVER_DATETIME");
    check(db, sqlite3_create_function_v2(db, "SQLSERVER_COLUMN_INFO", 2, pure, nullptr, columnInfoFunction, nullptr,
                                         nullptr, nullptr),
          "SQLSERVER_COLUMN_INFO");
}

}  // namespace platform::ado::dialect
