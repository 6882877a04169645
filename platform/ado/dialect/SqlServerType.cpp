// SqlServerType: the sp_columns values of each SQL Server type the schema uses.
#include "platform/ado/dialect/SqlServerType.h"

#include <algorithm>
#include <cstdlib>

namespace platform::ado::dialect {

namespace {

// A type argument, clamped so that sizes computed from it cannot overflow.
int argument(const char* text)
{
    long v = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, 0, 1073741823));
}

std::string upper(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

}  // namespace

std::optional<SqlServerType> describeDeclaredType(std::string_view declaredType)
{
    std::string t = upper(declaredType);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    std::string base = t;
    int arg1 = -1, arg2 = -1;
    if (auto open = t.find('('); open != std::string::npos) {
        base = t.substr(0, open);
        while (!base.empty() && base.back() == ' ')
            base.pop_back();
        std::string args = t.substr(open + 1);
        if (args.rfind("MAX", 0) == 0)
            arg1 = 0;  // (MAX)
        else
            arg1 = argument(args.c_str());
        if (auto comma = args.find(','); comma != std::string::npos)
            arg2 = argument(args.c_str() + comma + 1);
    }

    SqlServerType r;
    auto text = [&](const char* name, int dataType, int ssType, bool unicode, int defaultLength) {
        int chars = arg1 > 0 ? arg1 : defaultLength;
        r.name = name;
        r.dataType = dataType;
        r.sqlDataType = dataType;
        r.precision = chars;
        r.length = unicode ? chars * 2 : chars;
        r.octetLength = r.length;
        r.ssDataType = ssType;
    };
    auto number = [&](const char* name, int dataType, int precision, int length,
                      std::optional<int> scale, int radix, int ssType) {
        r.name = name;
        r.dataType = dataType;
        r.sqlDataType = dataType;
        r.precision = precision;
        r.length = length;
        r.scale = scale;
        r.radix = radix;
        r.ssDataType = ssType;
    };

    if (base == "NVARCHAR") text("nvarchar", -9, 39, true, 1);
    else if (base == "NCHAR") text("nchar", -8, 39, true, 1);
    else if (base == "VARCHAR") text("varchar", 12, 39, false, 1);
    else if (base == "CHAR") text("char", 1, 47, false, 1);
    else if (base == "NTEXT") text("ntext", -10, 35, true, 1073741823);
    else if (base == "TEXT") text("text", -1, 35, false, 2147483647);
    else if (base == "INTEGER") {
        number("int identity", 4, 10, 4, 0, 10, 56);
        r.identity = true;
    }
    else if (base == "INT") number("int", 4, 10, 4, 0, 10, 38);
    else if (base == "BIGINT") number("bigint", -5, 19, 8, 0, 10, 108);
    else if (base == "SMALLINT") number("smallint", 5, 5, 2, 0, 10, 38);
    else if (base == "TINYINT") number("tinyint", -6, 3, 1, 0, 10, 38);
    else if (base == "BIT") number("bit", -7, 1, 1, std::nullopt, 0, 50);
    else if (base == "FLOAT") number("float", 6, 15, 8, std::nullopt, 10, 109);
    else if (base == "REAL") number("real", 7, 7, 4, std::nullopt, 10, 109);
    else if (base == "MONEY") number("money", 3, 19, 21, 4, 10, 110);
    else if (base == "SMALLMONEY") number("smallmoney", 3, 10, 12, 4, 10, 110);
    else if (base == "DECIMAL" || base == "NUMERIC") {
        int p = arg1 > 0 ? arg1 : 18;
        int s = arg2 >= 0 ? arg2 : 0;
        number(base == "DECIMAL" ? "decimal" : "numeric", base == "DECIMAL" ? 3 : 2, p, p + 2, s,
               10, base == "DECIMAL" ? 106 : 108);
    }
    else if (base == "DATETIME") {
        number("datetime", 11, 23, 16, 3, 0, 111);
        r.radix.reset();
        r.sqlDataType = 9;
        r.datetimeSub = 3;
    }
    else if (base == "SMALLDATETIME") {
        number("smalldatetime", 11, 16, 16, 0, 0, 111);
        r.radix.reset();
        r.sqlDataType = 9;
        r.datetimeSub = 3;
    }
    else return std::nullopt;
    return r;
}

}  // namespace platform::ado::dialect
