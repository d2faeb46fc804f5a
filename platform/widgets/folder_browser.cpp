#include "platform/widgets/folder_browser.h"
