#include "platform/widgets/dispatch.h"
