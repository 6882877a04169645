#include "backend/javelle/tests/BridgeDatabase.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "backend/javelle/ConnectionString.h"
#include "platform/ado/Connection.h"

namespace javelle::test {

namespace {

const char* const kRows[] = {
    "INSERT INTO BISINSTANCE (BISID, BISTYPE) VALUES (17, 'HV5')",
    "INSERT INTO BISINSTANCE (BISID, BISTYPE) VALUES (18, 'HV5')",
    "INSERT INTO BISINSTANCE (BISID, BISTYPE) VALUES (20, 'OTHER')",
    "INSERT INTO BISINSTANCE (BISID, BISTYPE) VALUES (30, 'HV5')",
    "INSERT INTO BISPROPERTY (PROPERTYID, BISTYPE, PROPERTYNAME) VALUES (1, 'HV5', 'componentid')",
    "INSERT INTO BISPROPERTY (PROPERTYID, BISTYPE, PROPERTYNAME) VALUES (2, 'HV5', 'ASMRequired')",
    "INSERT INTO BISPROPERTY (PROPERTYID, BISTYPE, PROPERTYNAME) VALUES (3, 'HV5', 'ASMLogin')",
    "INSERT INTO BISPROPERTY (PROPERTYID, BISTYPE, PROPERTYNAME) VALUES (4, 'HV5', 'ASMPassword')",
    "INSERT INTO BISPROPERTY (PROPERTYID, BISTYPE, PROPERTYNAME) VALUES (5, 'HV5', 'Server')",
    "INSERT INTO BISPROPERTY (PROPERTYID, BISTYPE, PROPERTYNAME) VALUES (6, 'OTHER', 'Server')",
    "INSERT INTO BISPROPERTY (PROPERTYID, BISTYPE, PROPERTYNAME) VALUES (8, 'HV5', 'Port')",
    "INSERT INTO BISPROPERTY (PROPERTYID, BISTYPE, PROPERTYNAME) VALUES (9, 'HV5', 'Port')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (17, 1, 'COMP17')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (17, 2, '1')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (17, 3, 'asmuser')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (17, 4, 'secret')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (17, 5, 'hv5.example')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (18, 2, 'yes')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (18, 5, 'other.example')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (20, 6, 'not-hv5')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (30, 8, '8080')",
    "INSERT INTO BISPROPERTYVALUES (BISID, PROPERTYID, VALUE) VALUES (30, 9, '8081')",
    "INSERT INTO IMPLEMENTEDDATAPROVIDER (BISTYPE, PROVIDERNAME, APPID, IMPLEMENTATIONINFORMATION, SORTFIELD) "
    "VALUES ('HV5', 'Orders', 1, 'orders-impl', 'ORDERNO')",
    "INSERT INTO IMPLEMENTEDDATAPROVIDER (BISTYPE, PROVIDERNAME, APPID, IMPLEMENTATIONINFORMATION, SORTFIELD) "
    "VALUES ('HV5', 'Orders', 2, 'orders-impl-2', 'ORDERNO')",
    "INSERT INTO IMPLEMENTEDDATAPROVIDER (BISTYPE, PROVIDERNAME, APPID, IMPLEMENTATIONINFORMATION, SORTFIELD) "
    "VALUES ('HV5', 'O''Brien', 1, 'quote-impl', NULL)",
    "INSERT INTO IMPLEMENTEDDATAPROVIDER (BISTYPE, PROVIDERNAME, APPID, IMPLEMENTATIONINFORMATION, SORTFIELD) "
    "VALUES ('HV5', 'EMPTY', 1, NULL, 'NAME')",
    "INSERT INTO I18NTEXT (LOCALEID, LABEL, TEXT) VALUES (1031, 'LBL_PRICE', 'Preis')",
    "INSERT INTO I18NTEXT (LOCALEID, LABEL, TEXT) VALUES (1033, 'LBL_PRICE', 'Price')",
    "INSERT INTO I18NTEXT (LOCALEID, LABEL, TEXT) VALUES (1031, 'LBL_STATUS_2', 'Freigegeben')",
    "INSERT INTO I18NFIELDNAMES (BISTYPE, PROVIDERNAME, FIELDNAME, LABEL) VALUES ('HV5', 'Orders', 'PRICE', 'LBL_PRICE')",
    "INSERT INTO I18NFIELDNAMES (BISTYPE, PROVIDERNAME, FIELDNAME, LABEL) VALUES ('HV5', 'Orders', 'NAME', 'LBL_NAME')",
    "INSERT INTO I18NFIELDNAMES (BISTYPE, PROVIDERNAME, FIELDNAME, LABEL) VALUES ('HV5', 'Other', 'PRICE', 'LBL_PRICE')",
    "INSERT INTO I18NFIELDNAMES (BISTYPE, PROVIDERNAME, FIELDNAME, LABEL) VALUES ('OTHER', 'Orders', 'NAME', 'LBL_PRICE')",
    "INSERT INTO I18NFIELDVALUES (BISTYPE, PROVIDERNAME, FIELDNAME, FIELDVALUE, LABEL) "
    "VALUES ('HV5', 'Orders', 'STATUS', '2', 'LBL_STATUS_2')",
    "INSERT INTO I18NFIELDVALUES (BISTYPE, PROVIDERNAME, FIELDNAME, FIELDVALUE, LABEL) "
    "VALUES ('HV5', 'Orders', 'STATUS', '3', 'LBL_STATUS_3')",
};

// The statements of a schema file: batches separated by lines holding only GO.
std::vector<std::string> batches(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<std::string> out;
    std::string line, batch;
    while (std::getline(in, line)) {
        if (line == "GO" || line == "GO\r") {
            out.push_back(batch);
            batch.clear();
        } else if (line.rfind("--", 0) != 0) {
            batch += line + "\n";
        }
    }
    if (batch.find_first_not_of(" \t\r\n") != std::string::npos)
        out.push_back(batch);
    return out;
}

std::string create()
{
    char dir[] = "/tmp/javelle-db-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp failed");
    std::string file = std::string(dir) + "/backend.db";
    std::ofstream(file).flush();  // the provider opens existing databases only; an empty file is a new one
    std::string connectionString = "Provider=SQLite;Data Source=" + file;
    auto connection = platform::ado::Connection::create();
    connection->Open(connectionString);
    for (const auto& statement : batches(JAVELLE_BACKEND_SCHEMA))
        connection->Execute(statement);
    for (const char* row : kRows)
        connection->Execute(row);
    connection->Close();
    SetConnectionString(connectionString);
    return connectionString;
}

}  // namespace

const std::string& bridgeDatabase()
{
    static const std::string connectionString = create();
    return connectionString;
}

}  // namespace javelle::test
