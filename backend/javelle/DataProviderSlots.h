// The cache slots of the data provider's Java calls, shared by its settings and queries
// (CDataProviderImpl.cpp) and its label translations (LabelTranslations.cpp).
#pragma once

#include "backend/javelle/JavaSlots.h"

namespace javelle::dataprovider {

extern JavaClassSlot providerClass;  // com/zendrel/px/quilmar/integration/CPXHVDataProvider
extern JavaClassSlot tableClass;     // java/util/Hashtable

}  // namespace javelle::dataprovider
