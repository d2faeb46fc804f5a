#include "platform/widgets/display.h"
