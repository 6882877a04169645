// The data provider's settings, its configuration reads and its Java calls.
#include "backend/javelle/CDataProviderImpl.h"

#include <unicode/uloc.h>

#include <cstdio>

#include "backend/javelle/CErr.h"
#include "backend/javelle/DataProviderSlots.h"
#include "backend/javelle/JavaVm.h"
#include "backend/javelle/SqlText.h"
#include "backend/javelle/XmlBridge.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/xml/DomDocument.h"

namespace javelle {

using platform::Variant;

namespace dataprovider {
// These two class slots sit outside the anonymous namespace, so they have external linkage, unlike
// the method slots below.
JavaClassSlot providerClass("com/zendrel/px/quilmar/integration/CPXHVDataProvider");
JavaClassSlot tableClass("java/util/Hashtable");
}  // namespace dataprovider

namespace {

using dataprovider::providerClass;
using dataprovider::tableClass;

// Each method slot names providerClass as its owner, so FillSlots looks it up on that class. The
// constructor takes an int, two strings, a boolean and three strings, in the order
// ensureJavaObject passes them.
JavaMethodSlot s_providerConstructor(
    &providerClass, "<init>",
    "(ILjava/lang/String;Ljava/lang/String;ZLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
JavaMethodSlot s_keyValue(&providerClass, "SetKeyValue", "(Ljava/lang/String;ILjava/lang/String;)V");
JavaMethodSlot s_returnField(&providerClass, "SetReturnFields", "(Ljava/lang/String;)V");
JavaMethodSlot s_locale(&providerClass, "setLocale", "(Ljava/lang/String;Ljava/lang/String;)V");
JavaMethodSlot s_maximum(&providerClass, "setMaxNumberOfRecords", "(I)V");
JavaMethodSlot s_count(&providerClass, "getNumberOfRecords", "()I");
JavaMethodSlot s_close(&providerClass, "CloseProvider", "()V");
// The two J (long) parameters carry the 64-bit document and root handles from XmlBridge::Scope.
JavaMethodSlot s_tree(&providerClass, "getXMLTree", "(JJ)V");

std::string fixedPoint(double value)
{
    // With "%f", 2.5 prints as "2.500000". The largest double prints about 309 integer digits plus
    // ".000000", so 400 bytes hold any value.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

// The text a key value travels as: integers in decimal, reals with six decimals, texts
// as they are; other scalars in their automation text form, Empty and Null as "".
std::string keyValueText(const Variant& value)
{
    // Integer and Long use to_string, so 42 travels as "42" and -7 as "-7".
    switch (value.type()) {
    case platform::vbInteger:
        return std::to_string(value.asInteger());
    case platform::vbLong:
        return std::to_string(value.asLong());
    case platform::vbSingle:
        return fixedPoint(value.asSingle());
    case platform::vbDouble:
        return fixedPoint(value.asDouble());
    case platform::vbString:
        return value.asString();
    case platform::vbEmpty:
    case platform::vbNull:
        return {};
    default:
        return platform::CStr(value);  // objects and arrays raise type mismatch
    }
}

// ISO 639 language and ISO 3166 country of a Windows locale id, as ICU knows them.
std::pair<std::string, std::string> localeNames(int32_t localeId)
{
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // ICU maps a Windows LCID to a locale name. For example, 1033 (the default of m_locale) gives
    // "en_US", so language "en" and country "US".
    uloc_getLocaleForLCID(static_cast<uint32_t>(localeId), locale, sizeof locale, &status);
    char language[ULOC_LANG_CAPACITY] = {};
    char country[ULOC_COUNTRY_CAPACITY] = {};
    // Language and country are read only when the conversion succeeded and gave a non-empty name.
    // Otherwise both stay empty and the check below throws.
    if (U_SUCCESS(status) && locale[0]) {
        uloc_getLanguage(locale, language, sizeof language, &status);
        uloc_getCountry(locale, country, sizeof country, &status);
    }
    // An unknown id, or any ICU failure, raises E_INVALIDARG. An empty country alone is accepted
    // and sent as "".
    if (U_FAILURE(status) || !language[0])
        throw platform::Error(platform::err::E_INVALIDARG, "Java", "Unknown locale id " + std::to_string(localeId));
    return {language, country};
}

}  // namespace

CDataProviderImpl::~CDataProviderImpl()
{
    // closeJavaObject calls the back end's close and then releases the global reference and the
    // thread's attachment.
    if (m_javaObject) {
        try {
            closeJavaObject();
        } catch (...) {
            // A destructor has no caller to tell; the reference and attachment are
            // given back all the same.
            ClearJavaException();
        }
    }
}

void CDataProviderImpl::Initialize(int32_t applicationId, const std::string& providerName, int32_t bisId,
                                   const Variant& implementationInformation)
{
    m_applicationId = applicationId;
    m_bisId = bisId;
    // A string argument is used as given. Any other Variant makes Initialize read the text from
    // IMPLEMENTEDDATAPROVIDER, matched on the instance's BIS type, the provider name (quoted
    // through SqlText) and the application id.
    if (implementationInformation.isString()) {
        m_implementationInformation = implementationInformation.asString();
    } else {
        auto rs = m_query.Execute(
            "SELECT B1.IMPLEMENTATIONINFORMATION \t\t\t\t\t\t\t\t  FROM IMPLEMENTEDDATAPROVIDER B1, BISINSTANCE B2 "
            "\t\t\t\t\t\t\t\t  WHERE B2.BISID=" +
            std::to_string(bisId) + " AND B2.BISTYPE = B1.BISTYPE AND B1.PROVIDERNAME= '" + SqlText(providerName) +
            "' AND B1.APPID=" + std::to_string(applicationId));
        // With no row, m_implementationInformation keeps its previous value.
        if (HasRows(*rs)) {
            MoveFirst(*rs);
            m_implementationInformation = FieldText(*rs, "IMPLEMENTATIONINFORMATION");
        }
        CloseRecordset(*rs);
    }
    m_providerName = providerName;

    // This reads the four named properties of the BIS instance, one row per property, each row
    // giving a name and a value.
    auto rs = m_query.Execute(
        "SELECT B2.PROPERTYNAME,B3.VALUE  FROM BISINSTANCE B1, BISPROPERTY B2, BISPROPERTYVALUES B3"
        " WHERE (B1.BISTYPE = B2.BISTYPE AND B1.BISID = B3.BISID AND ( B2.PROPERTYNAME = 'componentid'"
        " OR B2.PROPERTYNAME = 'ASMRequired' OR B2.PROPERTYNAME = 'ASMLogin' OR B2.PROPERTYNAME = 'ASMPassword') "
        " AND B3.PROPERTYID = B2.PROPERTYID AND B1.BISID =" +
        std::to_string(bisId) + ")");
    if (HasRows(*rs)) {
        MoveFirst(*rs);
        for (; !AtEnd(*rs); MoveNext(*rs)) {
            Variant value = FieldValue(*rs, "VALUE");
            // A Null value is skipped, so the matching member keeps its earlier value.
            if (value.isNull())
                continue;
            // Names are compared in upper case, so their case in the table does not matter.
            // ASMRequired is set true only by the text "1"; any other value leaves the flag as it
            // was.
            std::string name = platform::UCase(FieldText(*rs, "PROPERTYNAME"));
            std::string text = platform::CStr(value);
            if (name == "ASMLOGIN")
                m_asmLogin = text;
            else if (name == "ASMPASSWORD")
                m_asmPassword = text;
            else if (name == "COMPONENTID")
                m_componentId = text;
            else if (name == "ASMREQUIRED" && platform::UCase(text) == "1")
                m_asmRequired = true;
        }
    }
    CloseRecordset(*rs);
}

void CDataProviderImpl::ensureJavaObject()
{
    // The environment and slots are made ready on every call, even when the object already exists,
    // so each caller can use m_env and the method slots afterwards. The constructor arguments come
    // from Initialize, so a call made before Initialize passes zero ids and empty texts.
    EnsureEnv();
    FillSlots({&providerClass, &tableClass, &s_providerConstructor});
    if (m_javaObject)
        return;
    LocalRef<jstring> name(m_env, NewJString(m_providerName));
    LocalRef<jstring> information(m_env, NewJString(m_implementationInformation));
    LocalRef<jstring> component(m_env, NewJString(m_componentId));
    LocalRef<jstring> password(m_env, NewJString(m_asmPassword));
    LocalRef<jstring> login(m_env, NewJString(m_asmLogin));
    // The LocalRefs free the temporary strings when this method returns. The new object is kept
    // through a global reference so it outlives the local frame.
    jobject object = NewObjectGlobal(providerClass.get(), s_providerConstructor.get(), jint(m_applicationId), name.get(),
                                     information.get(), jboolean(m_asmRequired ? JNI_TRUE : JNI_FALSE),
                                     component.get(), password.get(), login.get());
    if (!object)
        throw CErr("The Java back end created no data provider", kJavaFailure);
    m_javaObject = GlobalRef(m_env, object);
}

void CDataProviderImpl::SetKeyValue(const std::string& fieldName, int32_t op, const Variant& value)
{
    // The value is converted before the Java object is created, so a type mismatch raises before
    // anything is attached or created.
    std::string text = keyValueText(value);
    ensureJavaObject();
    FillSlots({&s_keyValue});
    LocalRef<jstring> field(m_env, NewJString(fieldName));
    LocalRef<jstring> valueText(m_env, NewJString(text));
    CallVoid(m_javaObject.get(), s_keyValue.get(), field.get(), jint(op), valueText.get());
}

void CDataProviderImpl::SetReturnFields(const std::shared_ptr<platform::Dictionary>& fields)
{
    if (!fields)
        return;
    ensureJavaObject();
    FillSlots({&s_returnField});
    // The loop stops at the smaller of Count and the array length. Each item goes to the back end
    // in its own call, so Items {"A","B"} makes two calls.
    int32_t count = fields->Count();
    platform::SafeArray items = fields->Items();
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < items.size(); ++i) {
        LocalRef<jstring> field(m_env, NewJString(platform::CStr(items.items()[i])));
        CallVoid(m_javaObject.get(), s_returnField.get(), field.get());
    }
}

void CDataProviderImpl::SetReturnFieldsEx(const Variant& fields)
{
    // Null, Empty and Missing return before any Java work is done.
    if (fields.isNull() || fields.isEmpty() || fields.isMissing())
        return;
    // Only a one-dimensional array is accepted. All names are converted before the Java object is
    // made, so a conversion error leaves the provider untouched.
    if (!fields.isArray() || fields.asArray().dims() != 1)
        platform::raiseStandard(platform::err::TypeMismatch, "Java");
    std::vector<std::string> names;
    for (const auto& item : fields.asArray().items())
        names.push_back(platform::CStr(item));
    ensureJavaObject();
    FillSlots({&s_returnField});
    for (const auto& name : names) {
        LocalRef<jstring> field(m_env, NewJString(name));
        CallVoid(m_javaObject.get(), s_returnField.get(), field.get());
    }
}

void CDataProviderImpl::putLocale(int32_t localeId)
{
    // localeNames throws before any state changes, so a bad id leaves m_locale and the Java object
    // as they were.
    auto [language, country] = localeNames(localeId);
    ensureJavaObject();
    FillSlots({&s_locale});
    // m_locale is stored before the Java call, so it already holds the new id if setLocale throws.
    m_locale = localeId;
    LocalRef<jstring> languageText(m_env, NewJString(language));
    LocalRef<jstring> countryText(m_env, NewJString(country));
    CallVoid(m_javaObject.get(), s_locale.get(), languageText.get(), countryText.get());
}

void CDataProviderImpl::putMaxNumberOfRecords(int32_t maximum)
{
    ensureJavaObject();
    FillSlots({&s_maximum});
    // The value is stored before the call, just as in putLocale.
    m_maxNumberOfRecords = maximum;
    CallVoid(m_javaObject.get(), s_maximum.get(), jint(maximum));
}

int32_t CDataProviderImpl::NumberOfRecords()
{
    ensureJavaObject();
    FillSlots({&s_count});
    // The count comes straight from the back end's getNumberOfRecords.
    return CallInt(m_javaObject.get(), s_count.get());
}

platform::ObjectPtr CDataProviderImpl::XMLTree()
{
    return buildTree();
}

std::string CDataProviderImpl::XMLString()
{
    return buildTree()->xml();
}

// The back end writes its result below the root element of a new document; it receives
// the addresses of the document and of the root element, each a full 64-bit value.
std::shared_ptr<platform::xml::DomDocument> CDataProviderImpl::buildTree()
{
    auto document = platform::xml::DomDocument::create();
    // The root element must exist before the call, because the back end writes below it.
    if (!document->loadXML("<BACKENDDATA></BACKENDDATA>"))
        throw platform::Error(platform::err::E_FAIL, "Java", "The result document could not be made.");
    ensureJavaObject();
    FillSlots({&s_tree});
    platform::xml::DomNodePtr root = document->documentElement();
    // The scope is kept alive until getXMLTree returns. The two handles it supplies are what the
    // back end receives.
    XmlBridge::Scope scope(*this, document, root);
    CallVoid(m_javaObject.get(), s_tree.get(), scope.documentHandle(), scope.rootHandle());
    return document;
}

void CDataProviderImpl::setMessageManager(platform::ObjectPtr catalogue)
{
    // A null catalogue keeps the one already held.
    if (catalogue)
        m_messageCatalogue = std::move(catalogue);
}

void CDataProviderImpl::CloseProvider()
{
    // ensureJavaObject runs first, so closing a provider that never had a Java object creates one
    // and then closes it.
    ensureJavaObject();
    closeJavaObject();
}

void CDataProviderImpl::closeJavaObject()
{
    // The reference and the thread's attachment are given back even when the back end's
    // close fails, so a failing close leaks nothing.
    struct Release {
        // Release's destructor runs both on a normal return and when FillSlots or CallVoid throws.
        CDataProviderImpl& self;
        ~Release()
        {
            self.m_javaObject.reset();
            self.ReleaseEnv();
        }
    } release{*this};
    FillSlots({&s_close});
    CallVoid(m_javaObject.get(), s_close.get());
}

}  // namespace javelle
