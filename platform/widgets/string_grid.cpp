#include "platform/widgets/string_grid.h"
