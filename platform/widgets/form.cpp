#include "platform/widgets/form.h"
