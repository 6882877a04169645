#include "platform/automation/DateTime.h"
