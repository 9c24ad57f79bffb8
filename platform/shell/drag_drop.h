#pragma once
// Files dropped on a window from the desktop, in the shape the program has always handled them.
//
// DragAcceptFiles(window, true) makes the window a drop target: a drop of local files (a
// text/uri-list of file: URLs) then arrives at the window's WndProc as one WM_DROPFILES message
// whose WParam is a drop handle. DragQueryFileA reads the handle: index 0xFFFFFFFF gives the
// number of names; an index with no buffer gives that name's length in bytes (without its
// terminating zero); an index with a buffer of `size` bytes copies at most size - 1 bytes of the
// name and a terminating zero and returns the bytes copied. DragFinish releases the handle.
// Names are the file system's bytes exactly: a URL's percent escapes are decoded to bytes, so a
// name that is not valid UTF-8 arrives unchanged. URLs that name no local file (among them a name
// whose escapes hold a NUL byte, "%00") are left out; a drop without any local file is refused.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::components {
class TForm;
}

namespace tavik::shell {

inline constexpr std::uint32_t WM_DROPFILES = 0x0233;
inline constexpr std::uint32_t kDropQueryCount = 0xFFFFFFFF;

struct DropData;
using HDROP = DropData*;

void DragAcceptFiles(components::TForm* window, bool accept);
std::uint32_t DragQueryFileA(HDROP drop, std::uint32_t index, char* buffer, std::uint32_t size);
void DragFinish(HDROP drop);

// The drop handles delivered and not yet released.
int OpenDropCount();

// The local paths a text/uri-list names, in its order.
std::vector<std::string> LocalPathsFromUriList(std::string_view uriList);

// Delivers a drop of `paths` to `window` as WM_DROPFILES, as a drop from the desktop does.
void DeliverDrop(components::TForm* window, std::vector<std::string> paths);

} // namespace tavik::shell
