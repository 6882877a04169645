// PostgresSemantics: the collation, domains and conversion operators of translated tables.
#include "platform/ado/dialect/PostgresSemantics.h"

#include "platform/ado/dialect/PostgresTranslator.h"

namespace platform::ado::dialect {

namespace {

// A statement that succeeds when what it makes is there already.
std::string tolerant(const std::string& sql)
{
    return "DO $$BEGIN " + sql + "; EXCEPTION WHEN duplicate_object OR duplicate_function THEN NULL; END$$;\n";
}

// Comparison operators between `left` and `right` whose function compares the converted
// operands with `expression` ($1 and $2 being the operands).
std::string operators(const std::string& name, const std::string& left, const std::string& right,
                      const std::string& leftExpr, const std::string& rightExpr)
{
    struct Op {
        const char* symbol;
        const char* suffix;
    };
    static const Op ops[] = {{"=", "eq"}, {"<>", "ne"}, {"<", "lt"}, {"<=", "le"}, {">", "gt"}, {">=", "ge"}};
    std::string out;
    for (const auto& op : ops) {
        std::string fn = "portalix_" + name + "_" + op.suffix;
        out += "CREATE OR REPLACE FUNCTION " + fn + "(" + left + ", " + right +
               ") RETURNS boolean LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS 'SELECT " + leftExpr + " " + op.symbol + " " +
               rightExpr + "';\n";
        out += tolerant("CREATE OPERATOR " + std::string(op.symbol) + " (LEFTARG = " + left + ", RIGHTARG = " +
                        right + ", FUNCTION = " + fn + ")");
    }
    return out;
}

}  // namespace

std::string postgresWidthDomain(const std::string& kind, long width)
{
    return "portalix_" + kind + "_" + std::to_string(width);
}

const std::string& postgresSemanticsSql()
{
    static const std::string sql = [] {
        std::string s = "BEGIN;\nSET LOCAL client_min_messages = warning;\nSELECT pg_advisory_xact_lock(7418093);\n";
        s += tolerant(std::string("CREATE COLLATION ") + PostgresTextCollation +
                      " (provider = icu, locale = 'und-u-ks-level2', deterministic = false)");
        // Bits are 0 or 1: the tables' triggers store 1 for every other value, as SQL Server does.
        s += tolerant(std::string("CREATE DOMAIN ") + PostgresBitDomain + " AS smallint");
        s += tolerant(std::string("CREATE DOMAIN ") + PostgresTextDomain + " AS bpchar COLLATE " +
                      PostgresTextCollation);
        // Text against a number converts the text (a text that is no number is an error, as
        // on SQL Server); a date against a number counts days from 1900-01-01.
        s += operators("text_num", "bpchar", "numeric", "rtrim($1)::numeric", "$2");
        s += operators("num_text", "numeric", "bpchar", "$1", "rtrim($2)::numeric");
        s += operators("date_num", "timestamp", "numeric", "$1", "(timestamp ''1900-01-01'' + $2 * interval ''1 day'')");
        s += operators("num_date", "numeric", "timestamp", "(timestamp ''1900-01-01'' + $1 * interval ''1 day'')", "$2");
        // Every change of a definition, by any connection (the schema tool, psql), tells the
        // connections that listen: they drop the prepared statements and descriptions they
        // keep. Only a superuser may make the event trigger; without it, a schema change
        // needs the programs restarted (see the README).
        s += "CREATE OR REPLACE FUNCTION portalix_definitions_changed() RETURNS event_trigger LANGUAGE plpgsql AS "
             "$$BEGIN PERFORM pg_notify('portalix_definitions', ''); END$$;\n";
        s += "DO $$BEGIN CREATE EVENT TRIGGER portalix_definitions ON ddl_command_end EXECUTE FUNCTION "
             "portalix_definitions_changed(); EXCEPTION WHEN duplicate_object OR insufficient_privilege THEN NULL; END$$;\n";
        // Databases made before the triggers kept bits to 0 and 1 by a check. (Last: no
        // subtransaction may follow it in this transaction.)
        s += std::string("ALTER DOMAIN ") + PostgresBitDomain + " DROP CONSTRAINT IF EXISTS portalix_bit_check;\n";
        s += "CREATE OR REPLACE FUNCTION portalix_semantics_version() RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT " +
             std::to_string(PostgresSemanticsVersion) + "';\n";
        s += "COMMIT;\n";
        return s;
    }();
    return sql;
}

}  // namespace platform::ado::dialect
