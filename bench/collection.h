// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Folders that look like a music or video collection, for the speed
// measurements: numbered titles, a few without the " - " between artist and
// title, a few without a number, a few whose names are Latin-1 rather than
// UTF-8. Every name is unique, also once its number is stripped, so that a
// rename run over such a folder renames every numbered file.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

/// The name of file `index` (0-based) of a collection; the same index always
/// gives the same name.
std::string CollectionName(std::size_t index);

/// Creates `folder` (which must not exist) holding `count` empty files named
/// CollectionName(0 .. count-1). Throws std::runtime_error on failure.
void MakeCollection(const std::string& folder, std::size_t count);

/// Creates an empty folder (which must not exist). Throws std::runtime_error.
void MakeFolder(const std::string& folder);

/// Removes `folder` and the plain files in it (the collections hold nothing
/// else); a folder that does not exist is fine. Throws std::runtime_error.
void RemoveCollection(const std::string& folder);

/// The names in `folder` (no "." or ".."), sorted bytewise.
std::vector<std::string> SortedNames(const std::string& folder);

/// What a folder holds once every name has been stripped of its number by
/// the stripping rule and renamed, sorted bytewise: a name the rule leaves
/// alone or cannot strip stays as it is.
std::vector<std::string> ExpectedAfterStrip(std::vector<std::string> names);

/// Seconds on the monotonic clock since `start`.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The median of `values` (the mean of the two middle ones for an even
/// count); 0 for none.
double Median(std::vector<double> values);

} // namespace bench
