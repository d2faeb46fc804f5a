#pragma once
// Names are bytes; the screen wants Unicode. These turn one into the other for
// display only, never for anything that goes back to the file system.

#include <QString>
#include <string_view>

namespace platform {

/// Decodes UTF-8; every byte that is not part of a valid sequence is shown as
/// the four characters \xNN (upper-case hex), so it is visible, never replaced.
QString ToDisplay(std::string_view bytes);

} // namespace platform
