#include "platform/widgets/edit_box.h"
