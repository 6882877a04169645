#include "platform/automation/Text.h"
