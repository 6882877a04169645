// Field label translations of the data provider: the captions of field names and field
// values, from the caller's message catalogue or the table I18NTEXT, handed to the Java
// object as one java.util.Hashtable per call.
#include "backend/javelle/CDataProviderImpl.h"

#include "backend/javelle/CErr.h"
#include "backend/javelle/DataProviderSlots.h"
#include "backend/javelle/SqlText.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace javelle {

using platform::Variant;

namespace {

using dataprovider::providerClass;
using dataprovider::tableClass;

JavaMethodSlot s_tableConstructor(&tableClass, "<init>", "()V");
JavaMethodSlot s_namesHandOver(&providerClass, "setTranslatedFieldNames", "(Ljava/util/Hashtable;)V");
JavaMethodSlot s_valuesHandOver(&providerClass, "setTranslatedFieldValues", "(Ljava/util/Hashtable;)V");
JavaMethodSlot s_put(&tableClass, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");

// The texts of the array's elements, as many as its first dimension holds.
std::vector<std::string> elementTexts(const platform::SafeArray& array)
{
    std::vector<std::string> texts;
    size_t count = array.bounds().empty() ? 0 : static_cast<size_t>(array.bounds()[0].count);
    for (size_t i = 0; i < count && i < array.size(); ++i)
        texts.push_back(platform::CStr(array.items()[i]));
    return texts;
}

}  // namespace

void CDataProviderImpl::setTranslatedFieldNames(const platform::SafeArray& fieldNames)
{
    translate(fieldNames, false);
}

void CDataProviderImpl::setTranslatedFieldValues(const platform::SafeArray& fieldNames)
{
    translate(fieldNames, true);
}

// The caption of a label: the message catalogue's text when there is a catalogue, else
// I18NTEXT's for the provider's locale. `found` tells whether either had one.
std::string CDataProviderImpl::caption(const std::string& label, const std::string& localeText, bool& found)
{
    found = false;
    if (m_messageCatalogue) {
        Variant args[3] = {Variant(label), Variant(localeText), Variant(std::string())};
        try {
            m_messageCatalogue->invoke("getMessage", args);
        } catch (const platform::Error& e) {
            if (e.number() == platform::err::E_FAIL)
                return {};  // the catalogue has no text for the label
            throw;
        }
        found = true;
        return args[2].isNull() || args[2].isEmpty() ? std::string() : platform::CStr(args[2]);
    }
    auto rs = m_query.Execute("SELECT TEXT FROM I18NTEXT WHERE LOCALEID = " + localeText + " AND LABEL='" +
                              SqlText(label) + "'");
    std::string text;
    if (HasRows(*rs)) {
        MoveFirst(*rs);
        Variant value = FieldValue(*rs, "TEXT");
        if (!value.isNull()) {
            text = platform::CStr(value);
            found = true;
        }
    }
    CloseRecordset(*rs);
    return text;
}

void CDataProviderImpl::translate(const platform::SafeArray& fieldNames, bool values)
{
    ensureJavaObject();
    JavaMethodSlot& handOver = values ? s_valuesHandOver : s_namesHandOver;
    FillSlots({&providerClass, &tableClass, &s_tableConstructor, &handOver, &s_put});
    GlobalRef table(m_env, NewObjectGlobal(tableClass.get(), s_tableConstructor.get()));
    if (!table)
        throw CErr("The Java VM created no Hashtable", kJavaFailure);

    // An empty list of names matches no row: it is handed over empty without a query.
    std::vector<std::string> names = elementTexts(fieldNames);
    if (!names.empty()) {
        std::string statement = values ? "SELECT FIELDNAME, LABEL, FIELDVALUE  " : "SELECT FIELDNAME, LABEL ";
        statement += values ? " FROM I18NFIELDVALUES " : " FROM I18NFIELDNAMES ";
        statement += " WHERE BISTYPE= 'HV5' AND PROVIDERNAME = '" + SqlText(m_providerName) + "' AND FIELDNAME IN (";
        for (const auto& name : names)
            statement += "'" + SqlText(name) + "',";
        statement += "'')";

        std::string localeText = std::to_string(m_locale);
        auto rs = m_query.Execute(statement);
        if (HasRows(*rs)) {
            MoveFirst(*rs);
            for (; !AtEnd(*rs); MoveNext(*rs)) {
                std::string fieldName = FieldText(*rs, "FIELDNAME");
                std::string fieldValue = values ? FieldText(*rs, "FIELDVALUE") : std::string();
                bool found = false;
                std::string text = caption(FieldText(*rs, "LABEL"), localeText, found);
                // Untranslated: a field name stands for itself, a field value too.
                if (!found)
                    text = values ? fieldValue : fieldName;
                std::string key = values ? fieldName + "#" + fieldValue : fieldName;
                LocalRef<jstring> keyText(m_env, NewJString(key));
                LocalRef<jstring> captionText(m_env, NewJString(text));
                LocalRef<jobject> previous(m_env, CallObject(table.get(), s_put.get(), keyText.get(), captionText.get()));
            }
        }
        CloseRecordset(*rs);
    }
    CallVoid(m_javaObject.get(), handOver.get(), table.get());
}

}  // namespace javelle
