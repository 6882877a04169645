#include "platform/automation/Dictionary.h"
