#include "platform/core/errors.h"
