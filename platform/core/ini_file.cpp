#include "platform/core/ini_file.h"
