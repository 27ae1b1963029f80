// The lookup of file names the way games give them. Games were made on a
// system whose file names match without regard to case, use '\' as the
// separator and are Shift-JIS (code page 932) bytes. A game name is turned
// into a native path (see platform/Folders.h) here and nowhere else:
//  - the name is split at '\' and '/' (a Shift-JIS trail byte 0x5C is not a
//    separator);
//  - each component is tried as its raw bytes and as its UTF-8 conversion,
//    first as an exact name on disk, then against the folder's listing
//    without regard to case: ASCII letters and the full-width Latin, Greek
//    and Cyrillic letters that Shift-JIS can hold (raw Shift-JIS names fold
//    only their single-byte letters);
//  - folder listings are cached and re-read when the folder's modification
//    time changes.
// A name that is empty, absolute ('\' or '/' first, or a drive "X:") or has
// a ".." component is never found.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

enum class TFileKind { fkFile, fkFolder };

// The native path of the file or folder that Name (a game name relative to
// the native folder Base, which ends with '/') denotes, or nothing.
std::optional<std::string> FindGameFile(const std::string& Base, std::string_view Name,
                                        TFileKind Kind = TFileKind::fkFile);

// True when Name is relative and has no ".." component.
bool IsSafeGameName(std::string_view Name);

// Name (a game name) as a native relative path, the way the file system
// holds a file of that name for a person to read: its components, split as
// FindGameFile splits them, joined by '/', each in its UTF-8 form when it
// converts and as its bytes when it does not.
std::string GameNameAsNativePath(std::string_view Name);

// Shift-JIS (code page 932) to UTF-8; nothing when the bytes are not valid
// Shift-JIS. ASCII comes back unchanged.
std::optional<std::string> ShiftJisToUtf8(std::string_view Text);
// UTF-8 to Shift-JIS; nothing when a character has no Shift-JIS form.
std::optional<std::string> Utf8ToShiftJis(std::string_view Text);

// Forgets every cached folder listing.
void ClearFileNameCache();

} // namespace kivo
