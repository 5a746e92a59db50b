#pragma once
// Private to platform/gdi: cutting a long line to the stretch its box shows, so that DrawText
// shapes only that (a memo of a megabyte costs what a word does). What is kept is laid out alone
// as the whole line lays it out there; a line no cut fits stays whole.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace gdi {

class QtMetrics;
class LineCuts;
class LineLayout;
class TextLayout;
struct Line;

namespace box_cuts {

// A start of a long line, laid out alone, whose advances before `last` (a cut at or after `want`)
// are the line's. Its end, or 0.
std::size_t CutStart(const QtMetrics& m, const LineCuts& cuts, const std::u32string& t, bool rtl, std::size_t want,
                     std::size_t& last);

// The advances ShapeText gives a text read left to right, of its first `need` characters or
// more: its start is shaped alone, through an edge of OneWayCuts' parts where the start's own parts
// are the whole's (the last of them ends where the start does, so only those before it count), or,
// a text that a mark on a space keeps one part, a start laid out whole up to a cut that a start
// with such a mark among its words has. All of them when it cannot be cut. `oneWayCuts`: OneWayCuts of the text read left to right, computed
// once for all the calls of a text.
std::vector<int> StartAdvances(const LineLayout& m, const std::u32string& t, const std::vector<std::size_t>& oneWayCuts,
                               std::size_t need);

// The cuts OneWayCuts gives a text read left to right that lie before `upTo`, found from the
// clusters of its start only (no end), so that a long text whose start alone is asked for is not
// walked to its end; all of them, its end too, where `upTo` reaches the end or a mark stands after
// a space (which may be a mark on it, keeping the whole text one part).
std::vector<std::size_t> OneWayCutsBefore(const LineLayout& m, const std::u32string& t, std::size_t upTo);

// Cuts the `shown` long lines of a clipped box to what the box shows of them.
// `openEnd`: the single line, shortened by an end ellipsis, is the start of a longer one (whose rest
// holds no control, soft hyphen or explicit direction); answers whether the start alone settled what
// is kept, as the whole line would (false: nothing to go by, the whole line must be cut instead).
bool CutLinesToBox(const TextLayout& layout, const QtMetrics& qm, std::vector<Line>& lines, std::size_t shown,
                   UINT fmt, const RECT& box, const RECT& shows, bool noClip, int leftMargin, int rightMargin,
                   bool openEnd = false);

// A short single line read left to right that an end ellipsis shortens to `width`: cut to the start
// whose parts (the whole line's own) reach past the box, so that the words past it are not shaped;
// the ellipsis keeps of it what it keeps of the whole line. Left whole where no such start is found.
void CutToEllipsisStart(const TextLayout& layout, const QtMetrics& qm, Line& l, int width);

}  // namespace box_cuts

}  // namespace gdi
