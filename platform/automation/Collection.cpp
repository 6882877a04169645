#include "platform/automation/Collection.h"
