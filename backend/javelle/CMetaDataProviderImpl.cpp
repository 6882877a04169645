// The metadata provider's Java calls and its reads of IMPLEMENTEDDATAPROVIDER.
#include "backend/javelle/CMetaDataProviderImpl.h"

#include "backend/javelle/CDBQuery.h"
#include "backend/javelle/CErr.h"
#include "backend/javelle/SqlText.h"
#include "platform/automation/Dictionary.h"

namespace javelle {

using platform::Variant;

namespace {

// These slots are private to this file, and every method slot is owned by s_metaClass.
JavaClassSlot s_metaClass("com/zendrel/px/quilmar/integration/CPXHVMetaDataProvider");
JavaMethodSlot s_metaConstructor(&s_metaClass, "<init>", "()V");
JavaMethodSlot s_generic(&s_metaClass, "setGeneric", "()V");
JavaMethodSlot s_textConstructor(&s_metaClass, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
// The list methods return a java.util.Vector, which vectorToDictionary turns into a dictionary.
JavaMethodSlot s_keyFields(&s_metaClass, "GetKeyFields", "(ILjava/lang/String;Ljava/lang/String;)Ljava/util/Vector;");
JavaMethodSlot s_fields(&s_metaClass, "GetFields",
                        "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/util/Vector;");
JavaMethodSlot s_structs(&s_metaClass, "GetStructs",
                         "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/util/Vector;");
JavaMethodSlot s_getSortField(&s_metaClass, "getSortField",
                              "(ILjava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
JavaMethodSlot s_setSortField(&s_metaClass, "setSortField",
                              "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");

// The implementation information of a data provider, over the operation's own helper.
std::string implementationInformation(CDBQuery& query, int32_t applicationId, const std::string& providerName)
{
    // BISTYPE is fixed to 'HV5' and the provider name is quoted through SqlText. With no row, an
    // empty text is returned.
    auto rs = query.Execute(
        "SELECT IMPLEMENTATIONINFORMATION \t\t\t\t\t\t\tFROM IMPLEMENTEDDATAPROVIDER \t\t\t\t\t\t\tWHERE BISTYPE= '"
        "HV5' AND PROVIDERNAME= '" +
        SqlText(providerName) + "' AND APPID=" + std::to_string(applicationId));
    std::string text;
    if (HasRows(*rs)) {
        MoveFirst(*rs);
        text = FieldText(*rs, "IMPLEMENTATIONINFORMATION");
    }
    CloseRecordset(*rs);
    return text;
}

}  // namespace

void CMetaDataProviderImpl::ensureJavaObject()
{
    EnsureEnv();
    // setGeneric runs once, right after the object is created. Later calls return early before
    // reaching it.
    FillSlots({&s_metaClass, &s_metaConstructor, &s_generic, &s_textConstructor});
    if (m_javaObject)
        return;
    jobject object = NewObjectGlobal(s_metaClass.get(), s_metaConstructor.get());
    if (!object)
        throw CErr("The Java back end created no metadata provider", kJavaFailure);
    m_javaObject = GlobalRef(m_env, object);
    // m_javaObject is already set when setGeneric runs, so if it throws, later calls do not retry
    // it.
    CallVoid(m_javaObject.get(), s_generic.get());
}

std::shared_ptr<platform::Dictionary> CMetaDataProviderImpl::GetFields(int32_t applicationId,
                                                                       const std::string& providerName,
                                                                       const Variant& selector)
{
    // Fields and Structs pass a selector. KeyFields passes none, so its call has no selector
    // argument.
    return list(List::Fields, applicationId, providerName, &selector);
}

std::shared_ptr<platform::Dictionary> CMetaDataProviderImpl::GetKeyFields(int32_t applicationId,
                                                                          const std::string& providerName)
{
    return list(List::KeyFields, applicationId, providerName, nullptr);
}

std::shared_ptr<platform::Dictionary> CMetaDataProviderImpl::GetStructs(int32_t applicationId,
                                                                        const std::string& providerName,
                                                                        const Variant& selector)
{
    return list(List::Structs, applicationId, providerName, &selector);
}

std::shared_ptr<platform::Dictionary> CMetaDataProviderImpl::list(List which, int32_t applicationId,
                                                                  const std::string& providerName,
                                                                  const Variant* selector)
{
    // The helper lives in its own block, so its connection is closed by the destructor before any
    // Java call.
    std::string information;
    {
        CDBQuery query;
        information = implementationInformation(query, applicationId, providerName);
    }
    ensureJavaObject();
    // All three list slots are filled together, whichever list was asked for.
    FillSlots({&s_keyFields, &s_fields, &s_structs});

    LocalRef<jstring> name(m_env, NewJString(providerName));
    LocalRef<jstring> info(m_env, NewJString(information));
    LocalRef<jstring> selectorText;
    // Only a non-empty string selector is sent. Anything else reaches Java as a null String.
    if (selector && selector->isString() && !selector->asString().empty())
        selectorText = LocalRef<jstring>(m_env, NewJString(selector->asString()));

    jobject result = nullptr;
    switch (which) {
    case List::KeyFields:
        result = CallObject(m_javaObject.get(), s_keyFields.get(), jint(applicationId), name.get(), info.get());
        break;
    case List::Fields:
        // The argument order differs between the two methods: GetFields takes the selector before
        // the information, GetStructs after it. Both are strings, so a swap would still compile.
        result = CallObject(m_javaObject.get(), s_fields.get(), jint(applicationId), name.get(), selectorText.get(),
                            info.get());
        break;
    case List::Structs:
        result = CallObject(m_javaObject.get(), s_structs.get(), jint(applicationId), name.get(), info.get(),
                            selectorText.get());
        break;
    }
    // The result is wrapped so its local reference is freed once the conversion is done.
    LocalRef<jobject> vector(m_env, result);
    return vectorToDictionary(vector.get());
}

// Size and element methods are looked up on the class of each vector received, so a back
// end that answers with different List classes is served correctly.
std::shared_ptr<platform::Dictionary> CMetaDataProviderImpl::vectorToDictionary(jobject vector)
{
    auto dictionary = platform::Dictionary::create();
    // A null result gives an empty dictionary.
    if (!vector)
        return dictionary;  // no list: nothing to report
    LocalRef<jclass> cls(m_env, GetJObjectClass(vector));
    jmethodID size = GetMethodId(cls.get(), "size", "()I");
    jmethodID get = GetMethodId(cls.get(), "get", "(I)Ljava/lang/Object;");
    // The size is read once, and elements 0 to count-1 are fetched one by one.
    jint count = CallInt(vector, size);
    for (jint i = 0; i < count; ++i) {
        LocalRef<jobject> element(m_env, CallObject(vector, get, i));
        std::string text;
        if (element) {
            // Elements that are not Strings are reported by their toString().
            static JavaClassSlot stringClass("java/lang/String");
            FillSlots({&stringClass});
            if (m_env->IsInstanceOf(element.get(), stringClass.get())) {
                text = JStringText(static_cast<jstring>(element.get()));
            } else {
                LocalRef<jclass> elementClass(m_env, GetJObjectClass(element.get()));
                jmethodID toString = GetMethodId(elementClass.get(), "toString", "()Ljava/lang/String;");
                LocalRef<jstring> s(m_env, static_cast<jstring>(CallObject(element.get(), toString)));
                text = JStringText(s.get());
            }
        }
        // Keys are the decimal index as text, "0", "1" and so on. A null element is stored as "".
        dictionary->Add(Variant(std::to_string(i)), Variant(text));
    }
    return dictionary;
}

std::string CMetaDataProviderImpl::GetSortField(int32_t applicationId, const std::string& providerName)
{
    // One helper serves both reads in this method, so its connection stays open across the Java
    // call.
    CDBQuery query;
    std::string information = implementationInformation(query, applicationId, providerName);
    ensureJavaObject();
    FillSlots({&s_getSortField, &s_setSortField});

    LocalRef<jstring> name(m_env, NewJString(providerName));
    LocalRef<jstring> info(m_env, NewJString(information));
    LocalRef<jstring> sortField(m_env, static_cast<jstring>(CallObject(m_javaObject.get(), s_getSortField.get(),
                                                                       jint(applicationId), name.get(), info.get())));
    std::string text = JStringText(sortField.get());
    // A non-empty answer from the back end is returned as it is. A null String reads as "" through
    // JStringText.
    if (!text.empty())
        return text;

    // The back end has none: the provider's default, which the back end is told.
    auto rs = query.Execute(
        "SELECT SORTFIELD  FROM IMPLEMENTEDDATAPROVIDER \t\t\t\t\t\t\t\tWHERE BISTYPE= 'HV5' AND PROVIDERNAME= '" +
        SqlText(providerName) + "'");
    std::string defaultField;
    if (HasRows(*rs)) {
        MoveFirst(*rs);
        defaultField = FieldText(*rs, "SORTFIELD");
    }
    CloseRecordset(*rs);
    LocalRef<jstring> defaultText(m_env, NewJString(defaultField));
    // The default, even when empty, is passed to setSortField and then returned to the caller.
    CallVoid(m_javaObject.get(), s_setSortField.get(), jint(applicationId), name.get(), info.get(), defaultText.get());
    return defaultField;
}

}  // namespace javelle
