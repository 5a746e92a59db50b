// Painting: update regions, WM_PAINT, device contexts on the retained surfaces, scrolling,
// the non-client frame and scroll bars, and the default window procedure.

#include <algorithm>
#include <map>

#include "platform/core/Colors.h"
#include "platform/core/Math.h"
#include "platform/core/Utf8.h"
#include "platform/win/WinCoreInternal.h"

namespace win {
namespace {

// Collects what each window has to repaint in an update region and turns it into WM_PAINT, with
// the drawing going to the one surface that the top-level window retains. Invalidation adds to the
// regions, NextWindowToPaint finds a window that is due, BeginPaint takes the region as the clip
// of its DC, and ReleaseDC reports the changed pixels to the backend. The scroll bar calls edit
// the window's records, and BarLayout derives from them the geometry that drawing, hit testing and
// dragging share. A sent message can destroy the window, so code that goes on with a record
// afterwards looks it up again.
LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }
QRect ToQ(const RECT& r) { return QRect(r.left, r.top, Width(r), Height(r)); }
// Adds the width to the left edge because QRect::right() is one less, while the right edge of a
// RECT is exclusive: a QRect at 10 with width 5 gives 15, not 14.
RECT FromQ(const QRect& q) { return RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()}; }

// Which window a DC from PaintDC was made for, by handle value. ReleaseDC needs it to name the
// top-level window whose surface was drawn on.
std::map<std::uintptr_t, HWND>& DcOwners() {
  static std::map<std::uintptr_t, HWND> m;
  return m;
}

// Climbs the parents and adds, at each step, the parent's client offset and the child's place in
// that client area. The top-level window itself is (0, 0), so its screen position plays no part. A
// child at (10, 5) in a top-level window whose client area starts at (4, 20) lies at (14, 25).
QPoint WindowOriginInTop(WindowRec* r) {
  WindowRec* p = Find(r->parent);
  if (!p) return QPoint(0, 0);
  return WindowOriginInTop(p) + QPoint(p->client.left + r->rect.left, p->client.top + r->rect.top);
}

// The window's rectangle on the surface, cut by its window region if it has one. Ancestors are not
// considered; VisibleRegion does that.
QRegion ShapeInTop(WindowRec* r) {
  QPoint o = WindowOriginInTop(r);
  QRegion shape(QRect(o, QSize(Width(r->rect), Height(r->rect))));
  if (r->region) shape &= r->region->translated(o);
  return shape;
}

bool NeedsPaint(WindowRec* r) { return !r->update.isEmpty() || r->internalPaint || r->ncDirty; }

// Depth first, a window before its children. A hidden window ends the search of its whole branch,
// but one with redrawing off is only passed over itself. Windows that do not match the filter are
// still searched, since the filter window may lie below them.
HWND FirstToPaint(HWND wnd, HWND filter) {
  WindowRec* r = Find(wnd);
  if (!r || !(r->style & WS_VISIBLE)) return {};
  bool match = !filter || wnd == filter || IsChild(filter, wnd);
  if (match && NeedsPaint(r) && !r->redrawOff) return wnd;
  std::vector<HWND> children = r->children;
  for (HWND c : children)
    if (HWND h = FirstToPaint(c, filter)) return h;
  return {};
}

// Adds `rgn` (client coordinates of `wnd`) to the update region, and to the children unless
// the window clips them (or `children` says otherwise: 1 all, -1 none, 0 by style).
void AddUpdate(HWND wnd, const QRegion& rgn, bool erase, int children, bool frame) {
  WindowRec* r = Find(wnd);
  if (!r || !IsWindowVisible(wnd)) return;
  QRect client(0, 0, Width(r->client), Height(r->client));
  // A rectangle that is empty or outside the client area adds nothing and requests no erasing, yet
  // `frame` still counts below. RedrawFrame relies on this.
  QRegion part = rgn & client;
  if (!part.isEmpty()) {
    r->update |= part;
    // Erase requests add up: a later invalidation without erasing does not cancel an earlier one.
    r->erase = r->erase || erase;
  }
  if (frame) r->ncDirty = true;
  bool doChildren = children > 0 || (children == 0 && !(r->style & WS_CLIPCHILDREN));
  if (!doChildren) return;
  for (HWND c : r->children) {
    WindowRec* cr = Find(c);
    if (!cr || !(cr->style & WS_VISIBLE)) continue;
    QRect wr = ToQ(cr->rect);
    QRegion inChild = rgn & wr;
    if (inChild.isEmpty()) continue;
    // From this client area to the child's: minus the child's position, minus its own client
    // offset. For a child at (10, 5) with a client offset of (2, 2), our point (30, 20) becomes
    // (18, 13).
    QRegion local = inChild.translated(-cr->rect.left - cr->client.left, -cr->rect.top - cr->client.top);
    // Whatever hits the child's window but not its client area lies on its frame, so the child
    // owes a WM_NCPAINT too.
    bool touchesFrame = !(inChild - ToQ(cr->client).translated(cr->rect.left, cr->rect.top)).isEmpty();
    AddUpdate(c, local, erase, children, touchesFrame);
  }
}

// Takes `rgn` out of the update region, with the same rule for children as AddUpdate. The erase
// request falls once nothing is left to paint; the frame and internal paint flags are left to the
// callers.
void Subtract(HWND wnd, const QRegion& rgn, int children) {
  WindowRec* r = Find(wnd);
  if (!r) return;
  r->update -= rgn;
  if (r->update.isEmpty()) r->erase = false;
  bool doChildren = children > 0 || (children == 0 && !(r->style & WS_CLIPCHILDREN));
  if (!doChildren) return;
  for (HWND c : r->children) {
    WindowRec* cr = Find(c);
    if (!cr) continue;
    Subtract(c, rgn.translated(-cr->rect.left - cr->client.left, -cr->rect.top - cr->client.top), children);
  }
}

// A region takes precedence over a rectangle, and with neither the whole client area is meant.
// Callers must have checked the window first, as `r` is used without a test.
QRegion RegionArg(HWND wnd, const RECT* rect, HRGN rgn) {
  WindowRec* r = Find(wnd);
  if (rgn) return RegionFromHRGN(rgn);
  if (rect) return QRegion(ToQ(*rect));
  return QRegion(QRect(0, 0, Width(r->client), Height(r->client)));
}

// Paints synchronously, the window first and its children after it. A hidden window stops the
// descent; one with redrawing off is skipped, but its children are still visited.
void PaintNow(HWND wnd, bool children) {
  WindowRec* r = Find(wnd);
  if (!r || !IsWindowVisible(wnd)) return;
  if (NeedsPaint(r) && !r->redrawOff) {
    SendMessage(wnd, WM_PAINT, 0, 0);
    ValidateUnpainted(wnd);
  }
  if (!children || !(r = Find(wnd))) return;
  // A copy, because a WM_PAINT handler may create or destroy children during the loop.
  std::vector<HWND> kids = r->children;
  for (HWND c : kids) PaintNow(c, true);
}

int RegionKind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---- the non-client frame ----
int FrameInset(WindowRec* r) {
  DWORD st = r->style;
  int inset = 0;
  bool top = !r->parent;
  // WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits, so the whole mask is compared: a
  // plain bit test would take a window with a simple border for one with a caption.
  if ((st & WS_CAPTION) == WS_CAPTION) {
    if (!top) inset += 3;  // the window manager frames top-level windows with captions
  } else if (st & WS_THICKFRAME) {
    inset += 4;
  } else if (st & WS_DLGFRAME) {
    inset += 3;
  } else if (st & WS_BORDER) {
    inset += 1;
  }
  // The edges come on top of the one frame chosen above: WS_BORDER with WS_EX_CLIENTEDGE makes 1 +
  // 2 = 3 pixels on each side.
  if (r->exStyle & WS_EX_CLIENTEDGE) inset += 2;
  if (r->exStyle & WS_EX_STATICEDGE) inset += 1;
  return inset;
}

// Where a scroll bar and its parts lie. The thumb is measured along the bar from its very start,
// first arrow included, and its two ends mean something only while `hasThumb` is set.
struct BarGeometry {
  RECT bar;  // window coordinates
  int arrow = 0;
  int thumbTop = 0;  // relative to the bar
  int thumbBottom = 0;
  bool hasThumb = false;
};

// Lays the bar along the outside of the client edge, in the strip that WM_NCCALCSIZE took away,
// whether or not the style shows it. Example: a bar of 200 pixels with arrows of 16 has a track of
// 168. Range 0 to 99 and page 25 give a thumb of 42 and a span of 75 positions; at position 75 the
// offset is 126, so the thumb runs from 142 to 184, right up to the second arrow.
BarGeometry BarLayout(WindowRec* r, bool vertical) {
  int sz = GetSystemMetrics(SM_CXVSCROLL);
  BarGeometry g;
  g.bar = vertical ? RECT{r->client.right, r->client.top, r->client.right + sz, r->client.bottom}
                   : RECT{r->client.left, r->client.bottom, r->client.right, r->client.bottom + sz};
  int length = vertical ? Height(g.bar) : Width(g.bar);
  // In a short bar the arrows share the length: with 16-pixel arrows, a bar of 20 gives each 10
  // and leaves no track, hence no thumb.
  g.arrow = std::min(sz, length / 2);
  int track = length - 2 * g.arrow;
  const ScrollBarRec& b = vertical ? r->vbar : r->hbar;
  int range = b.max - b.min + 1;
  if (track <= 0 || range <= 0 || b.max <= b.min || b.arrowsDisabled == ESB_DISABLE_BOTH) return g;
  // With a page the thumb is proportional, but at least 8 pixels long so that it can be grabbed;
  // without one it is as long as a full arrow. A thumb longer than the track is left out.
  int thumb = b.page ? std::max(MulDiv(track, static_cast<int>(b.page), range), 8) : sz;
  if (thumb > track) return g;
  // The last position is the one that still shows a full page, so page - 1 comes off the range.
  // Pages 0 and 1 give the same span.
  int span = b.max - b.min - std::max(static_cast<int>(b.page) - 1, 0);
  int offset = span > 0 ? MulDiv(b.pos - b.min, track - thumb, span) : 0;
  g.hasThumb = true;
  g.thumbTop = g.arrow + offset;
  g.thumbBottom = g.thumbTop + thumb;
  return g;
}

}  // namespace

QRegion RegionFromHRGN(HRGN rgn) {
  QRegion q;
  for (const RECT& r : GetRegionRects(rgn)) q |= ToQ(r);
  return q;
}

HRGN HRGNFromRegion(const QRegion& r) {
  std::vector<RECT> rects;
  for (const QRect& q : r) rects.push_back(FromQ(q));
  return CreateRegionFromRects(rects);
}

// Starts with the frontmost top-level window. An empty filter admits all windows, and an empty
// result means that nothing is due.
HWND NextWindowToPaint(HWND filter) {
  for (HWND h : TopLevelWindows())
    if (HWND w = FirstToPaint(h, filter)) return w;
  return {};
}

// Drops everything the window owes. Callers run it after WM_PAINT, because a procedure that never
// calls BeginPaint would otherwise leave the window due and be sent the same message over and
// over.
void ValidateUnpainted(HWND wnd) {
  if (WindowRec* r = Find(wnd)) {
    r->update = QRegion();
    r->erase = false;
    r->internalPaint = false;
    r->ncDirty = false;
  }
}

void ForgetPaint(HWND wnd) { ValidateUnpainted(wnd); }
void ResetPaint() { DcOwners().clear(); }

void PaintAllNow() {
  // The search begins anew after each paint, since a handler may invalidate or destroy other
  // windows. The bound ends the round when windows keep invalidating each other; what remains
  // stays pending.
  for (int guard = 0; guard < 1000; ++guard) {
    HWND h = NextWindowToPaint({});
    if (!h) return;
    SendMessage(h, WM_PAINT, 0, 0);
    ValidateUnpainted(h);
  }
}

std::shared_ptr<Surface> TopSurface(HWND wnd) {
  WindowRec* top = Find(TopLevelOf(wnd));
  return top ? top->surface : nullptr;
}

POINT ClientOriginOnSurface(HWND wnd) {
  WindowRec* r = Find(wnd);
  if (!r) return {};
  QPoint o = WindowOriginInTop(r) + QPoint(r->client.left, r->client.top);
  return POINT{o.x(), o.y()};
}

// Works in surface coordinates, where the window, its ancestors and their siblings can be
// compared, and shifts to the window's own coordinates at the very end. An invalid or hidden
// window has an empty region.
QRegion VisibleRegion(HWND wnd, bool wholeWindow) {
  WindowRec* r = Find(wnd);
  if (!r || !IsWindowVisible(wnd)) return QRegion();
  QPoint origin = WindowOriginInTop(r);
  if (!wholeWindow) origin += QPoint(r->client.left, r->client.top);
  QRegion vis =
      wholeWindow ? ShapeInTop(r) : (ShapeInTop(r) & QRect(origin, QSize(Width(r->client), Height(r->client))));
  for (WindowRec* cur = r; cur;) {
    WindowRec* p = Find(cur->parent);
    // The walk ends at the top-level window: it has a surface of its own, so other top-level
    // windows cover nothing there.
    if (!p) break;
    QPoint po = WindowOriginInTop(p);
    vis &= QRect(po + QPoint(p->client.left, p->client.top), QSize(Width(p->client), Height(p->client)));
    if (p->region) vis &= p->region->translated(po);
    // `children` is front first, so the siblings listed before `cur` lie above it and those after
    // it take nothing away. The test is made at each level, because a window in front of an
    // ancestor also covers everything inside that ancestor.
    if (cur->style & WS_CLIPSIBLINGS) {
      for (HWND s : p->children) {
        if (s == cur->handle) break;
        WindowRec* sr = Find(s);
        if (sr && (sr->style & WS_VISIBLE)) vis -= ShapeInTop(sr);
      }
    }
    cur = p;
  }
  if (r->style & WS_CLIPCHILDREN)
    for (HWND c : r->children) {
      WindowRec* cr = Find(c);
      if (cr && (cr->style & WS_VISIBLE)) vis -= ShapeInTop(cr);
    }
  return vis.translated(-origin);
}

// Makes a DC on the top-level surface with its origin at the client or window corner, clipped to
// the visible region. `updateClip` has to use those same coordinates. Without a window or a
// surface the handle is empty, which callers must expect.
HDC PaintDC(HWND wnd, bool wholeWindow, const QRegion* updateClip) {
  WindowRec* r = Find(wnd);
  std::shared_ptr<Surface> surface = TopSurface(wnd);
  if (!r || !surface) return {};
  QPoint o = WindowOriginInTop(r);
  if (!wholeWindow) o += QPoint(r->client.left, r->client.top);
  QRegion vis = VisibleRegion(wnd, wholeWindow);
  if (updateClip) vis &= *updateClip;
  HRGN rgn = HRGNFromRegion(vis);
  HDC dc = CreateSurfaceDC(surface, POINT{o.x(), o.y()}, rgn);
  DeleteObject(rgn);
  if (dc) DcOwners()[dc.value] = wnd;
  return dc;
}

// Lets the window procedure derive the client rectangle from the window rectangle. Both travel in
// parent coordinates and the answer is stored relative to the window: for a window from (100, 50)
// to (300, 200), an answer of (102, 52) to (298, 198) becomes (2, 2) to (198, 148).
void RecalcNonClient(HWND wnd) {
  WindowRec* r = Find(wnd);
  if (!r) return;
  NCCALCSIZE_PARAMS p;
  p.rgrc[0] = r->rect;
  p.rgrc[1] = r->rect;
  p.rgrc[2] = r->client;
  SendMessage(wnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
  if (!(r = Find(wnd))) return;
  RECT c = p.rgrc[0];
  LONG w = Width(r->rect), h = Height(r->rect);
  RECT client{c.left - r->rect.left, c.top - r->rect.top, c.right - r->rect.left, c.bottom - r->rect.top};
  // A window procedure can answer with any rectangle. Clamping left and top first, and then right
  // and bottom against them, keeps the client area inside the window and not inverted.
  client.left = std::clamp<LONG>(client.left, 0, w);
  client.top = std::clamp<LONG>(client.top, 0, h);
  client.right = std::clamp<LONG>(client.right, client.left, w);
  client.bottom = std::clamp<LONG>(client.bottom, client.top, h);
  r->client = client;
}

int NonClientHitTest(HWND wnd, POINT screen) {
  WindowRec* r = Find(wnd);
  if (!r) return HTNOWHERE;
  RECT wr;
  GetWindowRect(wnd, &wr);
  POINT p{screen.x - wr.left, screen.y - wr.top};
  // Right and bottom edges are exclusive, so a point at x equal to the width is already outside.
  if (p.x < 0 || p.y < 0 || p.x >= Width(wr) || p.y >= Height(wr)) return HTNOWHERE;
  auto in = [&](const RECT& rc) { return p.x >= rc.left && p.y >= rc.top && p.x < rc.right && p.y < rc.bottom; };
  if (in(r->client)) return HTCLIENT;
  if ((r->style & WS_VSCROLL) && in(BarLayout(r, true).bar)) return HTVSCROLL;
  if ((r->style & WS_HSCROLL) && in(BarLayout(r, false).bar)) return HTHSCROLL;
  // What is left is the frame, and also the corner square between two scroll bars.
  return HTBORDER;
}

// Draws from the outside inwards, with `frame` shrinking after each ring. The rings must add up to
// what FrameInset reserves: a thick frame is a raised edge of 2 pixels and two lines of 1,
// together 4; a dialog frame has one such line, together 3.
void DrawNonClient(HWND wnd) {
  WindowRec* r = Find(wnd);
  if (!r) return;
  int inset = FrameInset(r);
  bool vb = r->style & WS_VSCROLL, hb = r->style & WS_HSCROLL;
  if (inset == 0 && !vb && !hb) return;
  HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  RECT whole{0, 0, Width(r->rect), Height(r->rect)};
  RECT frame = whole;
  DWORD st = r->style;
  bool topCaption = !r->parent && (st & WS_CAPTION) == WS_CAPTION;
  if (!topCaption) {
    if ((st & WS_THICKFRAME) || (st & WS_DLGFRAME)) {
      DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT | BF_ADJUST);
      int extra = (st & WS_THICKFRAME) ? 2 : 1;
      for (int i = 0; i < extra; ++i) {
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));
        frame = RECT{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
      }
    } else if (st & WS_BORDER) {
      FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
      frame = RECT{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
    }
  }
  if (r->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (r->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  for (int v = 0; v < 2; ++v) {
    bool vertical = v == 1;
    if (!(vertical ? vb : hb)) continue;
    BarGeometry g = BarLayout(r, vertical);
    const ScrollBarRec& b = vertical ? r->vbar : r->hbar;
    bool off = b.arrowsDisabled == ESB_DISABLE_BOTH;
    RECT a1 = g.bar, a2 = g.bar;
    if (vertical) {
      a1.bottom = a1.top + g.arrow;
      a2.top = a2.bottom - g.arrow;
    } else {
      a1.right = a1.left + g.arrow;
      a2.left = a2.right - g.arrow;
    }
    RECT track = g.bar;
    if (vertical) {
      track.top = a1.bottom;
      track.bottom = a2.top;
    } else {
      track.left = a1.right;
      track.right = a2.left;
    }
    FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
    // Each arrow can be off on its own. With both off, BarLayout gives no thumb either, so the bar
    // shows an empty track between two grey arrows.
    UINT dis1 = (off || (b.arrowsDisabled & ESB_DISABLE_LTUP)) ? DFCS_INACTIVE : 0;
    UINT dis2 = (off || (b.arrowsDisabled & ESB_DISABLE_RTDN)) ? DFCS_INACTIVE : 0;
    DrawFrameControl(dc, &a1, DFC_SCROLL, (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | dis1);
    DrawFrameControl(dc, &a2, DFC_SCROLL, (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | dis2);
    if (g.hasThumb) {
      RECT t = g.bar;
      if (vertical) {
        t.top = g.bar.top + g.thumbTop;
        t.bottom = g.bar.top + g.thumbBottom;
      } else {
        t.left = g.bar.left + g.thumbTop;
        t.right = g.bar.left + g.thumbBottom;
      }
      DrawEdge(dc, &t, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
  }
  // Each bar ends at the client edge, so the square where the two would meet belongs to neither
  // and is filled here.
  if (vb && hb) {
    int sz = GetSystemMetrics(SM_CXVSCROLL);
    RECT corner{r->client.right, r->client.bottom, r->client.right + sz, r->client.bottom + sz};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
  }
  ReleaseDC(wnd, dc);
}

// The scroll-bar part under a point: 0 first arrow, 1 page before, 2 thumb, 3 page after,
// 4 second arrow, -1 none.
int BarPart(WindowRec* r, bool vertical, POINT windowPt) {
  BarGeometry g = BarLayout(r, vertical);
  int along = vertical ? windowPt.y - g.bar.top : windowPt.x - g.bar.left;
  int length = vertical ? Height(g.bar) : Width(g.bar);
  if (along < 0 || along >= length) return -1;
  if (along < g.arrow) return 0;
  if (along >= length - g.arrow) return 4;
  // Without a thumb the arrows still answer, but the track does not: there is no before or after
  // to page towards.
  if (!g.hasThumb) return -1;
  if (along < g.thumbTop) return 1;
  if (along < g.thumbBottom) return 2;
  return 3;
}

// Runs a message loop of its own from the press until the button goes up, Escape, a quit message,
// the loss of the capture or the end of the window. An arrow or page area sends its code at once
// and repeats it by timer; the thumb sends SB_THUMBTRACK as the position changes. SB_ENDSCROLL
// closes the sequence if the window still exists. A disabled bar or an empty spot does nothing.
LRESULT ScrollBarNcLButtonDown(HWND wnd, int hit, POINT screen) {
  WindowRec* r = Find(wnd);
  if (!r) return 0;
  bool vertical = hit == HTVSCROLL;
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  const ScrollBarRec& b0 = vertical ? r->vbar : r->hbar;
  if (b0.arrowsDisabled == ESB_DISABLE_BOTH) return 0;
  RECT wr;
  GetWindowRect(wnd, &wr);
  auto local = [&](POINT s) { return POINT{s.x - wr.left, s.y - wr.top}; };
  int part = BarPart(r, vertical, local(screen));
  if (part < 0) return 0;
  // Indexed by the result of BarPart. The vertical names serve horizontal bars too, since the left
  // and right codes have the same values.
  static const int kCodes[] = {SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN};
  BarGeometry g0 = BarLayout(r, vertical);
  // How far into the thumb the pointer took hold. Subtracting it during the drag keeps the thumb
  // from jumping to put its top under the pointer.
  int grabOffset = (vertical ? local(screen).y - g0.bar.top : local(screen).x - g0.bar.left) - g0.thumbTop;
  int trackPos = b0.pos;
  // A drag starts at the thumb's own place: readers of the track position never see a value
  // left over from an earlier drag.
  if (part == 2) (vertical ? r->vbar : r->hbar).trackPos = trackPos;
  auto send = [&](int code, int pos) {
    // The message carries only 16 bits of the position: 70000 arrives as 4464. Handlers with
    // longer ranges read nTrackPos through GetScrollInfo, so `trackPos` has to be stored before
    // SB_THUMBTRACK goes out.
    SendMessage(wnd, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
  };
  if (part != 2) send(kCodes[part], 0);
  // Must precede the loop, whose first test ends it when the capture lies elsewhere.
  SetCapture(wnd);
  // The first repeat waits 400 ms, so a plain click scrolls once; the loop then sets the same
  // timer again to 50 ms.
  UINT_PTR timer = SetTimer(wnd, 0xFFF0, 400);
  bool first = true;
  for (;;) {
    if (GetCapture() != wnd || !Find(wnd)) break;
    MSG m;
    int got = GetMessage(&m, {}, 0, 0);
    if (got <= 0) {
      // GetMessage has taken WM_QUIT off the queue. Posting it again lets the outer message loop
      // see it and end as well.
      if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_LBUTTONUP) break;
    if (m.message == WM_TIMER && m.hwnd == wnd && m.wParam == 0xFFF0) {
      if (first) {
        SetTimer(wnd, 0xFFF0, 50);
        first = false;
      }
      // Repeats only while the pointer is over the part that was pressed. The layout is computed
      // afresh, so paging stops when the thumb arrives under the pointer.
      if (part != 2 && (r = Find(wnd)) && BarPart(r, vertical, local(CursorPos())) == part) send(kCodes[part], 0);
      continue;
    }
    if (m.message == WM_MOUSEMOVE && part == 2 && (r = Find(wnd))) {
      BarGeometry g = BarLayout(r, vertical);
      const ScrollBarRec& b = vertical ? r->vbar : r->hbar;
      POINT p = local(CursorPos());
      int along = (vertical ? p.y - g.bar.top : p.x - g.bar.left) - grabOffset;
      int thumb = g.thumbBottom - g.thumbTop;
      int trackLen = (vertical ? Height(g.bar) : Width(g.bar)) - 2 * g.arrow - thumb;
      int span = b.max - b.min - std::max(static_cast<int>(b.page) - 1, 0);
      // The reverse of the offset in BarLayout: with 126 pixels of travel for 75 positions, 42
      // pixels past the first arrow give position 25 when the range starts at 0. The clamp holds
      // the drag at the two ends of the track.
      int pos = trackLen > 0 ? b.min + MulDiv(std::clamp(along - g.arrow, 0, trackLen), span, trackLen) : b.min;
      if (pos != trackPos) {
        trackPos = pos;
        (vertical ? r->vbar : r->hbar).trackPos = pos;
        send(SB_THUMBTRACK, pos);
      }
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) break;
    // Other messages are dispatched as usual, so painting and the program's own timers go on
    // during a drag.
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (timer) KillTimer(wnd, 0xFFF0);
  // A handler may have given the capture to another window; then it is not ours to release.
  if (GetCapture() == wnd) ReleaseCapture();
  if (!Find(wnd)) return 0;
  // Repeats the last tracked position as the final one; if the thumb was not moved, it is the
  // position at the press.
  if (part == 2) send(SB_THUMBPOSITION, trackPos);
  send(SB_ENDSCROLL, 0);
  return 0;
}

}  // namespace win

using namespace win;

// ---- invalidation and painting ----
BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase) {
  if (!wnd) return FALSE;
  if (!Find(wnd)) return FALSE;
  // The 0 leaves the children to the window's style: they are invalidated along with it unless it
  // has WS_CLIPCHILDREN.
  AddUpdate(wnd, RegionArg(wnd, rect, {}), erase, 0, false);
  return TRUE;
}

BOOL InvalidateRgn(HWND wnd, HRGN rgn, BOOL erase) {
  if (!Find(wnd)) return FALSE;
  AddUpdate(wnd, RegionArg(wnd, nullptr, rgn), erase, 0, false);
  return TRUE;
}

BOOL ValidateRect(HWND wnd, const RECT* rect) {
  if (!Find(wnd)) return FALSE;
  Subtract(wnd, RegionArg(wnd, rect, {}), 0);
  // Only a call for the whole client area withdraws a pending frame paint as well.
  if (!rect) Find(wnd)->ncDirty = false;
  return TRUE;
}

BOOL ValidateRgn(HWND wnd, HRGN rgn) {
  if (!Find(wnd)) return FALSE;
  Subtract(wnd, RegionArg(wnd, nullptr, rgn), 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND wnd, RECT* rect, BOOL erase) {
  WindowRec* r = Find(wnd);
  if (!r) return FALSE;
  // Taken before any erasing, so the caller gets the bounds as they were at the call.
  if (rect) *rect = FromQ(r->update.boundingRect());
  if (erase && r->erase && !r->update.isEmpty()) {
    HDC dc = GetDC(wnd);
    // Cleared before the send, so neither a nested call nor the next BeginPaint erases the same
    // area again. The update region itself stays pending.
    r->erase = false;
    SendMessage(wnd, WM_ERASEBKGND, static_cast<WPARAM>(dc.value), 0);
    ReleaseDC(wnd, dc);
    r = Find(wnd);
  }
  return r && !r->update.isEmpty() ? TRUE : FALSE;
}

int GetUpdateRgn(HWND wnd, HRGN rgn, BOOL erase) {
  WindowRec* r = Find(wnd);
  if (!r || !rgn) return ERROR;
  // The region handed out and the kind returned both come from this copy, whatever the
  // WM_ERASEBKGND handler does to the window later.
  QRegion u = r->update;
  HRGN copy = HRGNFromRegion(u);
  CombineRgn(rgn, copy, {}, RGN_COPY);
  DeleteObject(copy);
  RECT dummy;
  if (erase) GetUpdateRect(wnd, &dummy, TRUE);
  return RegionKind(u);
}

BOOL UpdateWindow(HWND wnd) {
  if (!Find(wnd)) return FALSE;
  PaintNow(wnd, true);
  return TRUE;
}

BOOL RedrawWindow(HWND wnd, const RECT* rect, HRGN rgn, UINT flags) {
  if (!Find(wnd)) return FALSE;
  // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, WS_CLIPCHILDREN decides.
  int children = (flags & RDW_ALLCHILDREN) ? 1 : (flags & RDW_NOCHILDREN) ? -1 : 0;
  QRegion area = RegionArg(wnd, rect, rgn);
  if (flags & RDW_INVALIDATE) {
    AddUpdate(wnd, area, (flags & RDW_ERASE) != 0, children, (flags & RDW_FRAME) != 0);
    // Makes the window due for WM_PAINT even when its update region is empty.
    if (flags & RDW_INTERNALPAINT) Find(wnd)->internalPaint = true;
  } else if (flags & RDW_VALIDATE) {
    Subtract(wnd, area, children);
    WindowRec* r = Find(wnd);
    if (flags & RDW_NOFRAME) r->ncDirty = false;
    if (flags & RDW_NOINTERNALPAINT) r->internalPaint = false;
  }
  if (flags & RDW_NOERASE) Find(wnd)->erase = false;
  // Either flag leads to a complete paint at once. Children are left out only when RDW_NOCHILDREN
  // is in force.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintNow(wnd, (flags & RDW_ALLCHILDREN) != 0 || children == 0);
  return TRUE;
}

// Settles what is pending in a fixed order: frame, update region, background. The caret is hidden
// first so that drawing does not run over it, and EndPaint shows it again, so the two calls must
// come in pairs.
HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps) {
  WindowRec* r = Find(wnd);
  if (!r || !ps) return {};
  bool caretHere = CaretState().wnd == wnd;
  if (caretHere) HideCaret(wnd);
  if (r->ncDirty) {
    r->ncDirty = false;
    SendMessage(wnd, WM_NCPAINT, 1, 0);
    if (!(r = Find(wnd))) return {};
  }
  // Read after WM_NCPAINT, whose handler may have invalidated more. The copy serves as clip and as
  // `rcPaint` once the window's own region is emptied.
  QRegion update = r->update;
  bool erase = r->erase;
  r->update = QRegion();
  r->erase = false;
  r->internalPaint = false;
  HDC dc = PaintDC(wnd, false, &update);
  ps->hdc = dc;
  ps->rcPaint = FromQ(update.boundingRect());
  ps->fErase = FALSE;
  // A nonzero answer means that the background is done. `fErase` is therefore TRUE only when
  // erasing was due and the handler left it to the painter, as DefWindowProc does for a class
  // without a brush.
  if (erase && dc) ps->fErase = SendMessage(wnd, WM_ERASEBKGND, static_cast<WPARAM>(dc.value), 0) ? FALSE : TRUE;
  return dc;
}

// Releasing the DC is what reports the painted pixels to the backend, so a paint that skips this
// call may not reach the screen.
BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(wnd, ps->hdc);
  if (CaretState().wnd == wnd && Find(wnd)) ShowCaret(wnd);
  return TRUE;
}

HDC GetDC(HWND wnd) {
  if (!wnd) return CreateMeasureDC();
  return PaintDC(wnd, false, nullptr);
}

HDC GetWindowDC(HWND wnd) {
  if (!wnd) return CreateMeasureDC();
  return PaintDC(wnd, true, nullptr);
}

// The window recorded by PaintDC counts here, not `wnd`. The dirty rectangle has to be read before
// the DC is deleted, and an empty one reports nothing, so a DC that drew nothing costs the host no
// update.
int ReleaseDC(HWND wnd, HDC dc) {
  if (!dc) return 0;
  auto& owners = DcOwners();
  auto it = owners.find(dc.value);
  if (it != owners.end()) {
    HWND owner = it->second;
    owners.erase(it);
    HWND top = TopLevelOf(owner);
    RECT dirty = GetDCDirtyRect(dc, true);
    if (top && Width(dirty) > 0 && Height(dirty) > 0) Backend().SurfaceChanged(top, dirty);
  }
  (void)wnd;
  DeleteDC(dc);
  return 1;
}

// Moves the picture on the surface at once and gathers in `total` what the copy could not supply.
// Null rectangles stand for the whole client area. The caller gets `total` as a region, a
// rectangle and a region kind, but it becomes a pending update only with SW_INVALIDATE.
int ScrollWindowEx(HWND wnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRgn, RECT* updateRect,
                   UINT flags) {
  WindowRec* r = Find(wnd);
  if (!r) return ERROR;
  QRect client(0, 0, Width(r->client), Height(r->client));
  QRect sr = scroll ? ToQ(*scroll) & client : client;
  QRect cr = clip ? ToQ(*clip) & client : client;
  QRegion total;
  if (IsWindowVisible(wnd) && (dx || dy)) {
    std::shared_ptr<Surface> surface = TopSurface(wnd);
    POINT o = ClientOriginOnSurface(wnd);
    QRegion vis = VisibleRegion(wnd, false);
    if (surface) {
      ScrollSurface(*surface, FromQ(sr.translated(o.x, o.y)), FromQ(cr.translated(o.x, o.y)), dx, dy);
      Backend().SurfaceChanged(TopLevelOf(wnd), FromQ(cr.translated(o.x, o.y)));
    }
    for (const RECT& u : ScrollUncoveredRects(FromQ(sr), FromQ(cr), dx, dy)) total |= ToQ(u);
    // Pixels copied from where the window was covered are not the window's: repaint them.
    QRegion dest = QRegion(sr.translated(dx, dy)) & cr;
    // Example with dy = -10: if rows 40 to 50 were covered, rows 30 to 40 have received foreign
    // pixels. They are missing from the shifted visible region, so they join `total`. The last `&
    // vis` drops what is covered at its new place anyway.
    total |= (dest - vis.translated(dx, dy)) & vis;
    // The pending update moves with the picture.
    QRegion pending = r->update & sr;
    if (!pending.isEmpty()) {
      // The old place is taken out before the shifted one goes in, or it would be painted for
      // nothing. What moves beyond the clip is dropped.
      r->update -= pending;
      r->update |= pending.translated(dx, dy) & cr;
    }
  }
  if (flags & SW_SCROLLCHILDREN) {
    // A copy, as moving a child sends messages that may change the list.
    std::vector<HWND> kids = r->children;
    for (HWND c : kids) {
      WindowRec* k = Find(c);
      // Children that touch the scrolled area move along. Their pixels lie on the same surface and
      // were copied with the rest, hence SWP_NOREDRAW.
      if (k && ToQ(k->rect).intersects(sr))
        SetWindowPos(c, {}, k->rect.left + dx, k->rect.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  } else if ((r = Find(wnd)) && (dx || dy)) {
    // Children that the copy painted over repaint themselves.
    for (HWND c : r->children) {
      WindowRec* k = Find(c);
      if (k && (k->style & WS_VISIBLE) && ToQ(k->rect).intersects(cr))
        RedrawWindow(c, nullptr, {}, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
  }
  // The -1 keeps `total` away from the children, which the branches above have dealt with.
  if ((flags & SW_INVALIDATE) && !total.isEmpty()) AddUpdate(wnd, total, (flags & SW_ERASE) != 0, -1, false);
  if (updateRgn) {
    HRGN copy = HRGNFromRegion(total);
    CombineRgn(updateRgn, copy, {}, RGN_COPY);
    DeleteObject(copy);
  }
  if (updateRect) *updateRect = FromQ(total.boundingRect());
  return RegionKind(total);
}

BOOL ScrollWindow(HWND wnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  return ScrollWindowEx(wnd, dx, dy, scroll, clip, {}, nullptr, SW_INVALIDATE | SW_ERASE) != ERROR;
}

// ---- scroll bars ----
namespace {

// Null for anything but a single bar, SB_BOTH included, so callers have to test the result.
ScrollBarRec* Bar(WindowRec* r, int bar) {
  if (bar == SB_HORZ) return &r->hbar;
  if (bar == SB_VERT) return &r->vbar;
  return nullptr;
}

// Establishes the rules that the layout relies on: max is not below min, the page is no longer
// than the range, and the position still shows a full page. With range 0 to 99 and page 25 a
// position of 90 becomes 75. The sums use 64 bits because max - min + 1 can exceed an int.
void Normalize(ScrollBarRec& b) {
  if (b.max < b.min) b.max = b.min;
  auto range = static_cast<long long>(b.max) - b.min + 1;
  if (b.page > range) b.page = static_cast<UINT>(range);
  long long top = static_cast<long long>(b.max) - std::max<long long>(static_cast<long long>(b.page) - 1, 0);
  b.pos = static_cast<int>(std::clamp<long long>(b.pos, b.min, std::max<long long>(top, b.min)));
}

// The non-client area only (scroll bars, border): the client keeps its picture, as a scroll
// bar update must not repaint the whole window.
void RedrawFrame(HWND wnd) {
  // The empty rectangle invalidates no client pixels, so only RDW_FRAME takes effect; a null
  // pointer would mean the whole client area.
  const RECT none{0, 0, 0, 0};
  RedrawWindow(wnd, &none, {}, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
}

}  // namespace

// Stores the fields named in `fMask`, brings them into range, and shows, hides or disables the bar
// to match. Returns the position after clamping, which may differ from the one asked for, or 0
// without a valid window, bar or `info`.
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  WindowRec* r = Find(wnd);
  ScrollBarRec* b = r && info ? Bar(r, bar) : nullptr;
  if (!b) return 0;
  const ScrollBarRec before = *b;
  const DWORD styleBefore = r->style;
  if (info->fMask & SIF_RANGE) {
    b->min = info->nMin;
    b->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) b->page = info->nPage;
  if (info->fMask & SIF_POS) b->pos = info->nPos;
  Normalize(*b);
  // Kept aside because ShowScrollBar can send messages, after which the record may be gone.
  int pos = b->pos;
  // A change of position alone leaves the bar's visibility and its arrows as they are.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    // Something to scroll remains only if the page is shorter than the range: for 0 to 9, a page
    // of 9 scrolls and a page of 10 does not.
    bool scrollable = b->max > b->min && static_cast<long long>(b->page) <= static_cast<long long>(b->max) - b->min;
    DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (!scrollable) {
      // The caller chooses what a bar with nothing to scroll does: stay in view but disabled, or
      // disappear and give its strip to the client area.
      if (info->fMask & SIF_DISABLENOSCROLL) {
        b->arrowsDisabled = ESB_DISABLE_BOTH;
        if (!(r->style & bit)) ShowScrollBar(wnd, bar, TRUE);
      } else if (r->style & bit) {
        ShowScrollBar(wnd, bar, FALSE);
      }
    } else {
      b->arrowsDisabled = ESB_ENABLE_BOTH;
      if (!(r->style & bit)) ShowScrollBar(wnd, bar, TRUE);
    }
  }
  // A bar drawn as it was needs no new frame: editors set their bars after every keystroke.
  if (redraw && (r = Find(wnd))) {
    const ScrollBarRec& now = *Bar(r, bar);
    if (r->style != styleBefore || now.min != before.min || now.max != before.max || now.page != before.page ||
        now.pos != before.pos || now.arrowsDisabled != before.arrowsDisabled)
      RedrawFrame(wnd);
  }
  return pos;
}

BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info) {
  WindowRec* r = Find(wnd);
  ScrollBarRec* b = r && info ? Bar(r, bar) : nullptr;
  if (!b) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->min;
    info->nMax = b->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b->page;
  if (info->fMask & SIF_POS) info->nPos = b->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->trackPos;
  return TRUE;
}

int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw) {
  WindowRec* r = Find(wnd);
  ScrollBarRec* b = r ? Bar(r, bar) : nullptr;
  if (!b) return 0;
  // Saved first, since this call returns the previous position while SetScrollInfo returns the new
  // one.
  int old = b->pos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(wnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND wnd, int bar) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  return GetScrollInfo(wnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  if (!Find(wnd)) return FALSE;
  SetScrollInfo(wnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPos) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  if (!GetScrollInfo(wnd, bar, &si)) return FALSE;
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND wnd, int bar, BOOL show) {
  WindowRec* r = Find(wnd);
  if (!r) return FALSE;
  DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : 0;
  DWORD style = show ? (r->style | bits) : (r->style & ~bits);
  // Stops here if the bar is already as wanted. Otherwise the strip passes between frame and
  // client area, and SWP_FRAMECHANGED has the client rectangle computed anew with position and
  // size unchanged.
  if (style == r->style) return TRUE;
  r->style = style;
  SetWindowPos(wnd, {}, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL EnableScrollBar(HWND wnd, UINT bar, UINT arrows) {
  WindowRec* r = Find(wnd);
  if (!r) return FALSE;
  bool changed = false;
  // A null entry stands for a bar that was not addressed. `arrows` replaces the former state, so
  // ESB_ENABLE_BOTH turns both arrows on again.
  for (ScrollBarRec* b : {bar == SB_HORZ || bar == SB_BOTH ? &r->hbar : nullptr,
                          bar == SB_VERT || bar == SB_BOTH ? &r->vbar : nullptr})
    if (b && b->arrowsDisabled != arrows) {
      b->arrowsDisabled = arrows;
      changed = true;
    }
  if (changed) RedrawFrame(wnd);
  return TRUE;
}

BOOL GetScrollBarInfo(HWND wnd, LONG idObject, SCROLLBARINFO* info) {
  WindowRec* r = Find(wnd);
  if (!r || !info || (idObject != OBJID_VSCROLL && idObject != OBJID_HSCROLL)) return FALSE;
  bool vertical = idObject == OBJID_VSCROLL;
  BarGeometry g = BarLayout(r, vertical);
  RECT wr;
  GetWindowRect(wnd, &wr);
  // The bar goes out in screen coordinates, while the thumb's ends below stay relative to the
  // start of the bar.
  info->rcScrollBar = RECT{g.bar.left + wr.left, g.bar.top + wr.top, g.bar.right + wr.left, g.bar.bottom + wr.top};
  info->dxyLineButton = g.arrow;
  info->xyThumbTop = g.hasThumb ? g.thumbTop : 0;
  info->xyThumbBottom = g.hasThumb ? g.thumbBottom : 0;
  const ScrollBarRec& b = vertical ? r->vbar : r->hbar;
  DWORD state = 0;
  if (!(r->style & (vertical ? WS_VSCROLL : WS_HSCROLL))) state |= STATE_SYSTEM_INVISIBLE;
  if (b.arrowsDisabled == ESB_DISABLE_BOTH) state |= STATE_SYSTEM_UNAVAILABLE;
  if (!IsWindowVisible(wnd)) state |= STATE_SYSTEM_OFFSCREEN;
  std::fill(std::begin(info->rgstate), std::end(info->rgstate), DWORD{0});
  info->rgstate[0] = state;
  // Entry 3 describes the thumb, entry 0 the bar as a whole.
  if (!g.hasThumb) info->rgstate[3] = STATE_SYSTEM_INVISIBLE;
  return TRUE;
}

// ---- the default window procedure ----
LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRec* r = Find(wnd);
  if (!r) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      if (auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam)) r->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      // NCCALCSIZE_PARAMS begins with rgrc[0], so the pointer serves for both forms of the
      // message.
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc) return 0;
      int inset = FrameInset(r);
      rc->left += inset;
      rc->top += inset;
      rc->right -= inset;
      rc->bottom -= inset;
      int sz = GetSystemMetrics(SM_CXVSCROLL);
      // The strip removed here is where BarLayout puts the bar; one that does not fit takes
      // nothing. With a border of 1 and a 16-pixel vertical bar, a window 100 wide keeps a client
      // area from 1 to 83.
      if ((r->style & WS_VSCROLL) && rc->right - rc->left >= sz) rc->right -= sz;
      if ((r->style & WS_HSCROLL) && rc->bottom - rc->top >= sz) rc->bottom -= sz;
      if (rc->right < rc->left) rc->right = rc->left;
      if (rc->bottom < rc->top) rc->bottom = rc->top;
      return 0;
    }
    case WM_NCHITTEST: return NonClientHitTest(wnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_IME_COMPOSITION: ImeTypeResult(wnd, lParam); return 0;
    case WM_NCPAINT: DrawNonClient(wnd); return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_SETTEXT: {
      const char* t = reinterpret_cast<const char*>(lParam);
      r->text = t ? String(t) : String();
      // A top-level window's caption is its title on the desktop.
      if (!r->parent) Backend().WindowChanged(wnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam == 0) return 0;
      // `wParam` counts the terminator. For a text of "a" and a two-byte letter, a buffer of 3
      // leaves n = 2, in the middle of the letter, and the loop goes back to 1.
      std::size_t n = std::min<std::size_t>(r->text.size(), wParam - 1);
      // Never cut a character in two.
      while (!Utf8IsBoundary(r->text, n)) --n;
      std::copy_n(r->text.data(), n, buffer);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(r->text.size());
    case WM_CLOSE: DestroyWindow(wnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of `wParam` are reserved for the system, so they are masked off. Going
      // through WM_CLOSE gives the window procedure the chance to refuse.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(wnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_ERASEBKGND: {
      HBRUSH brush = r->cls ? r->cls->wc.hbrBackground : HBRUSH{};
      // The 0 tells BeginPaint that nothing was erased.
      if (!brush) return 0;
      RECT rc;
      GetClientRect(wnd, &rc);
      FillRect(HDC{static_cast<std::uintptr_t>(wParam)}, &rc, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Even with nothing to draw the pair is needed: BeginPaint has the frame and background
      // painted and empties the update region.
      BeginPaint(wnd, &ps);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOMOVE))
        SendMessage(wnd, WM_MOVE, 0,
                    MAKELPARAM(static_cast<WORD>(r->rect.left + r->client.left),
                               static_cast<WORD>(r->rect.top + r->client.top)));
      if (!(r = Find(wnd))) return 0;
      // A frame change counts as a size change, because the client area can grow or shrink inside
      // the same window rectangle, as when a scroll bar appears.
      if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED))
        SendMessage(wnd, WM_SIZE, 0,
                    MAKELPARAM(static_cast<WORD>(Width(r->client)), static_cast<WORD>(Height(r->client))));
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(wnd);
      return 0;
    case WM_MOUSEACTIVATE: {
      if (r->exStyle & WS_EX_NOACTIVATE) return MA_NOACTIVATE;
      // The parent is asked first, and so on upwards; a nonzero answer stands, and 0 falls through
      // to plain activation.
      if ((r->style & WS_CHILD) && r->parent) {
        LRESULT res = SendMessage(r->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (res) return res;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      // TRUE from the parent means that it has settled the cursor, so this window leaves it alone.
      // Otherwise the class cursor applies in the client area and the arrow elsewhere.
      if ((r->style & WS_CHILD) && r->parent && SendMessage(r->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (!(r = Find(wnd))) return FALSE;
      if (LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT) {
        HCURSOR c = r->cls ? r->cls->wc.hCursor : HCURSOR{};
        if (c) {
          SetCursor(c);
          return TRUE;
        }
        return FALSE;
      }
      SetCursor(LoadCursor({}, IDC_ARROW));
      return FALSE;
    }
    case WM_MOUSEWHEEL:
      // An unhandled wheel message climbs from parent to parent until a window takes it or the
      // top-level window is reached.
      if ((r->style & WS_CHILD) && r->parent) return SendMessage(r->parent, msg, wParam, lParam);
      return 0;
    case WM_RBUTTONUP: {
      // WM_RBUTTONUP brings client coordinates, WM_CONTEXTMENU wants screen coordinates. `wParam`
      // names the clicked window and stays the same when the message climbs to the parents.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(wnd, &p);
      SendMessage(wnd, WM_CONTEXTMENU, static_cast<WPARAM>(wnd.value),
                  MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return 0;
    }
    case WM_CONTEXTMENU:
      if ((r->style & WS_CHILD) && r->parent) SendMessage(r->parent, msg, wParam, lParam);
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == wnd) ReleaseCapture();
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTVSCROLL || wParam == HTHSCROLL)
        return ScrollBarNcLButtonDown(wnd, static_cast<int>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    // While this is set the window gets no WM_PAINT from the searches above, but its update region
    // keeps growing and becomes due once redrawing is on again.
    case WM_SETREDRAW: r->redrawOff = wParam == 0; return 0;
    case WM_SHOWWINDOW:
    case WM_GETDLGCODE: return 0;
  }
  return 0;
}
