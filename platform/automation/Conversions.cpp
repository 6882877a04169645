#include "platform/automation/Conversions.h"
