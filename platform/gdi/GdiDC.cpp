// Device contexts: kinds, selected objects, colours and modes, origins, clipping, SaveDC and
// RestoreDC, paths, recording, and the one fill routine every shape ends in.

#include <algorithm>

#include "platform/gdi/GdiInternal.h"

namespace gdi {

namespace {
// Gives back the four references a state holds but leaves its handles in place, so it must run
// once per AddRefState or ownership transfer. Releasing the same state twice would drop references
// held elsewhere.
void ReleaseState(const DcState& s) {
  ReleaseRef(s.pen.value);
  ReleaseRef(s.brush.value);
  ReleaseRef(s.font.value);
  ReleaseRef(s.bitmap.value);
}
void AddRefState(const DcState& s) {
  AddRef(s.pen.value);
  AddRef(s.brush.value);
  AddRef(s.font.value);
  AddRef(s.bitmap.value);
}
// One 1x1 monochrome bitmap, built on first use, shared by the memory DCs and marked as stock. It
// gives a new memory DC a drawing area of a single pixel until a bitmap is selected.
HBITMAP DefaultMonoBitmap() {
  static HBITMAP h = [] {
    HBITMAP b = CreateBitmap(1, 1, 1, 1, nullptr);
    GetBitmap(b)->stock = true;
    return b;
  }();
  return h;
}
}  // namespace

DcObj::~DcObj() {
  // SaveDC takes references of its own for each saved level, so levels that were not restored are
  // released here as well as the current state.
  for (const DcState& st : saved) ReleaseState(st);
  ReleaseState(s);
}

// The kind must be set before this call, because InitDefaults chooses the bitmap by it.
// InitDefaults also zeroes the capability table, so capabilities have to be filled in afterwards.
HDC NewDC(std::unique_ptr<DcObj> dc) {
  InitDefaults(*dc);
  return HDC(Register(std::move(dc)));
}

// Takes references on the defaults without releasing earlier ones, so it is meant for a DC whose
// state holds none yet.
void InitDefaults(DcObj& dc) {
  dc.s.pen = GetStockPen(BLACK_PEN);
  dc.s.brush = GetStockBrush(WHITE_BRUSH);
  dc.s.font = GetStockFont(SYSTEM_FONT);
  if (dc.dkind == DcKind::Memory) dc.s.bitmap = DefaultMonoBitmap();
  AddRefState(dc.s);
  for (int i = 0; i < 128; ++i) dc.caps[i] = 0;
}

// The pixels behind a DC: its own surface, or those of the bitmap selected into a memory DC. Null
// for printer and measuring DCs, and for a memory DC whose bitmap handle no longer resolves, so
// callers must test the result.
Surface* TargetSurface(DcObj& dc) {
  if (dc.dkind == DcKind::Surface) return dc.surface.get();
  if (dc.dkind == DcKind::Memory) {
    BitmapObj* b = GetBitmap(dc.s.bitmap);
    return b ? b->surface.get() : nullptr;
  }
  return nullptr;
}

bool TargetMono(DcObj& dc) {
  if (dc.dkind != DcKind::Memory) return false;
  BitmapObj* b = GetBitmap(dc.s.bitmap);
  return b && b->mono;
}

// What turns device coordinates into surface pixels. It is zero for the other kinds, whose device
// origin is pixel (0, 0) of their target.
POINT TargetOffset(const DcObj& dc) { return dc.dkind == DcKind::Surface ? dc.origin : POINT{}; }

// The mapping only shifts and does not scale: with a window origin of 10 and a viewport origin of
// 5, logical x 30 becomes 30 - 10 + 5 = 25. Widths and heights are therefore the same in logical
// and device units.
POINT ToDevice(const DcObj& dc, POINT p) {
  return POINT{p.x - dc.s.windowOrg.x + dc.s.viewportOrg.x, p.y - dc.s.windowOrg.y + dc.s.viewportOrg.y};
}

// Maps the two corners and keeps their order, so a rectangle given right to left stays that way.
// Callers that need left <= right apply NormalRect.
RECT ToDevice(const DcObj& dc, const RECT& r) {
  const POINT a = ToDevice(dc, POINT{r.left, r.top});
  const POINT b = ToDevice(dc, POINT{r.right, r.bottom});
  return RECT{a.x, a.y, b.x, b.y};
}

namespace {
// The device area a DC can draw on, before any clip.
QRegion DeviceArea(DcObj& dc) {
  switch (dc.dkind) {
    case DcKind::Surface: {
      const Surface* s = dc.surface.get();
      // The surface expressed in device coordinates. With an origin of (10, 20) the area starts at
      // (-10, -20), which is surface pixel (0, 0) once TargetOffset is added. Fills rely on this
      // to stay inside the rows.
      return s ? QRegion(-dc.origin.x, -dc.origin.y, s->Width(), s->Height()) : QRegion();
    }
    case DcKind::Memory: {
      const Surface* s = TargetSurface(dc);
      return s ? QRegion(0, 0, s->Width(), s->Height()) : QRegion();
    }
    case DcKind::Printer: return QRegion(0, 0, dc.pageSize.cx, dc.pageSize.cy);
    // A measuring DC has no pixels; this large area only gives clip queries something to answer
    // with, as FillDevice paints nothing there.
    case DcKind::Measure: return QRegion(0, 0, 30000, 30000);
  }
  return QRegion();
}
}  // namespace

// Must follow each change to something the effective clip is built from: the visible region, the
// selected clip or the bitmap. The counter, unlike the flag, is not reset by a rebuild, so a
// ClipScope can tell that a change happened during its life.
void InvalidateClip(DcObj& dc) {
  dc.clipDirty = true;
  ++dc.clipChanges;
}

namespace {
// The parts of `rects` inside `r` (rects: disjoint), written to `out`.
void NarrowRects(const std::vector<RECT>& rects, const RECT& r, std::vector<RECT>& out) {
  // The output is cleared before the input is read, so the two must be different vectors.
  out.clear();
  for (const RECT& c : rects) {
    const RECT part = IntersectRects(c, r);
    if (!EmptyRect(part)) out.push_back(part);
  }
}
RECT BoundsOf(const std::vector<RECT>& rects) {
  if (rects.empty()) return RECT{};
  RECT b = rects.front();
  for (const RECT& c : rects)
    b = RECT{std::min(b.left, c.left), std::min(b.top, c.top), std::max(b.right, c.right), std::max(b.bottom, c.bottom)};
  return b;
}
}  // namespace

// The effective clip in device coordinates: drawable area, visible region, selected clip and scope
// rectangle intersected, cached until InvalidateClip. clipBox is refreshed in the same step, so
// code reading clipBox calls this first. The result refers to the DC's own vector, so the clip
// must not change while a caller loops over it.
const std::vector<RECT>& ClipRects(DcObj& dc) {
  if (dc.clipDirty) {
    QRegion eff = DeviceArea(dc);
    if (dc.visible) eff &= *dc.visible;
    if (dc.s.clip) eff &= *dc.s.clip;
    dc.clipRects.clear();
    for (const QRect& q : eff) dc.clipRects.push_back(FromQRect(q));
    if (dc.scopeClip) {
      // Narrowing needs a second vector; swapping the spare one in and out lets both keep their
      // capacity from one rebuild to the next.
      NarrowRects(dc.clipRects, *dc.scopeClip, dc.scopeSpare);
      dc.clipRects.swap(dc.scopeSpare);
    }
    dc.clipBox = BoundsOf(dc.clipRects);
    dc.clipDirty = false;
  }
  return dc.clipRects;
}

// The rectangles without the scope are kept aside and given back at its end, so that a text
// output's clip costs no region work; buffers pass between the DC and the scope, not copies.
ClipScope::ClipScope(DcObj& dc, const RECT* r) : fDc(dc) {
  // Without a rectangle the scope stays inactive, and the destructor leaves the clip alone.
  if (!r) return;
  fActive = true;
  fOuter = dc.scopeClip;
  const RECT n = NormalRect(*r);
  // Brings the cached rectangles up to date before they are set aside. Otherwise stale ones would
  // be saved and put back at the end.
  ClipRects(dc);
  fChanges = dc.clipChanges;
  // Kept for a rebuild inside the scope: nested scopes of 0..100 and 50..150 leave 50..100 here,
  // so the rebuilt clip obeys both.
  dc.scopeClip = fOuter ? IntersectRects(*fOuter, n) : n;
  fSaved.swap(dc.clipRects);
  fSavedBox = dc.clipBox;
  dc.clipRects.swap(dc.scopeSpare);
  // fSaved is already narrowed by an outer scope, so intersecting with the new rectangle alone is
  // enough.
  NarrowRects(fSaved, n, dc.clipRects);
  dc.clipBox = BoundsOf(dc.clipRects);
}

// Puts back what the constructor set aside. Nested scopes must end in reverse order, since each
// one restores the state it found.
ClipScope::~ClipScope() {
  if (!fActive) return;
  fDc.scopeClip = fOuter;
  if (fDc.clipChanges != fChanges) {  // changed meanwhile: rebuilt on next use
    // The saved rectangles no longer match the clip, so they are dropped. This also advances the
    // counter, which makes an enclosing scope rebuild in its turn.
    InvalidateClip(fDc);
    return;
  }
  // The narrowed vector goes back to being the spare buffer before the saved one takes its place,
  // so its capacity serves the next scope.
  fDc.scopeSpare.swap(fDc.clipRects);
  fDc.clipRects.swap(fSaved);
  fDc.clipBox = fSavedBox;
}

// Grows one bounding box, held in surface pixels rather than device coordinates. Two small marks
// in opposite corners therefore report everything between them as dirty.
void MarkDirty(DcObj& dc, const RECT& deviceRect) {
  if (EmptyRect(deviceRect)) return;
  const POINT o = TargetOffset(dc);
  const RECT r{deviceRect.left + o.x, deviceRect.top + o.y, deviceRect.right + o.x, deviceRect.bottom + o.y};
  if (EmptyRect(dc.dirty))
    dc.dirty = r;
  else
    dc.dirty = RECT{std::min(dc.dirty.left, r.left), std::min(dc.dirty.top, r.top), std::max(dc.dirty.right, r.right),
                    std::max(dc.dirty.bottom, r.bottom)};
}

// ---- Inks and the fill -------------------------------------------------------------------

Pixel ToMonoPixel(Pixel p) {
  // The limit is the sum of three channels at 128: grey 128 gives 384 and becomes white, grey 127
  // gives 381 and becomes black.
  const int sum = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
  return sum >= 384 ? 0xFFFFFFFFu : 0xFF000000u;
}

namespace {
// A binary raster operation: bit i of (code - 1) is the result for pen bit P and
// destination bit D at i = 2P + D.
inline Pixel Rop2(int code, Pixel p, Pixel d) {
  // R2_COPYPEN is 13, so t is 12, binary 1100: the two terms with p set remain and give p whatever
  // d is. R2_BLACK is 1, which leaves no term and gives black.
  const unsigned t = static_cast<unsigned>(code - 1) & 0xF;
  Pixel r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  // The complements also flip the top byte, so it is forced back to opaque here.
  return r | 0xFF000000u;
}
}  // namespace

// A ternary raster operation: bit i of the code's second byte is the result at i = 4P + 2S + D.
Pixel Rop3(DWORD rop, Pixel p, Pixel s, Pixel d) {
  const unsigned code = (rop >> 16) & 0xFF;
  // Shortcuts for common codes; the loop below would give the same results bit by bit.
  switch (code) {
    case 0xCC: return s | 0xFF000000u;
    case 0xF0: return p | 0xFF000000u;
    case 0x55: return ~d | 0xFF000000u;
    case 0x00: return 0xFF000000u;
    case 0xFF: return 0xFFFFFFFFu;
    default: break;
  }
  Pixel r = 0;
  // SRCAND has code 0x88, bits 3 and 7: (~p & s & d) | (p & s & d), which reduces to s & d.
  for (int i = 0; i < 8; ++i)
    if (code & (1u << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r | 0xFF000000u;
}

// Carries the DC's current ROP2 along. Callers whose output must ignore it overwrite rop2 with
// R2_COPYPEN.
Ink SolidInk(DcObj& dc, COLORREF c) {
  Ink ink;
  ink.color = PixelFromColor(c);
  ink.rop2 = dc.s.rop2;
  return ink;
}

// A handle that does not resolve gives a null ink, just as a null brush does, and FillDevice then
// paints nothing. A pattern ink borrows the brush's surface, so the brush must outlive the use of
// the ink.
Ink BrushInk(DcObj& dc, HBRUSH brush) {
  Ink ink;
  ink.rop2 = dc.s.rop2;
  BrushObj* b = GetBrush(brush);
  if (!b || b->style == BS_NULL) {
    ink.null = true;
    return ink;
  }
  if (b->style == BS_PATTERN && b->pattern && !b->pattern->Empty()) {
    ink.pattern = b->pattern.get();
    ink.patternMono = b->patternMono;
    // A monochrome pattern has no colours of its own. The DC's text and background colours are
    // read now, so changing them later does not affect an ink already made.
    ink.patText = PixelFromColor(dc.s.text);
    ink.patBk = PixelFromColor(dc.s.bk);
    ink.org = dc.s.brushOrg;
    return ink;
  }
  ink.color = PixelFromColor(b->Color());
  return ink;
}

// The ink's colour at a device pixel. Pattern tiles are anchored at the ink's origin, not at the
// filled rectangle, so adjoining fills join without a seam.
Pixel InkPixel(const Ink& ink, int x, int y) {
  if (!ink.pattern) return ink.color;
  const int w = ink.pattern->Width(), h = ink.pattern->Height();
  int px = (x - ink.org.x) % w, py = (y - ink.org.y) % h;
  // The remainder of a negative number is negative in C++: at x = -1 with a tile 8 wide it is -1,
  // which becomes column 7.
  if (px < 0) px += w;
  if (py < 0) py += h;
  const Pixel p = ink.pattern->Row(py)[px];
  if (ink.patternMono) return (p & 0xFFFFFF) == 0xFFFFFF ? ink.patBk : ink.patText;
  return p;
}

namespace {
// The rectangle must already be clipped to the drawable area, because the rows are written without
// bounds checks.
void FillRaster(DcObj& dc, Surface& target, const RECT& r, const Ink& ink) {
  const POINT o = TargetOffset(dc);
  const bool mono = TargetMono(dc);
  // Either form of a plain copy: the ternary code 0xF0, whose result is the pattern alone, or
  // R2_COPYPEN. Neither reads the destination, so a solid colour can fill whole rows at once.
  const bool copy = ink.rop3 ? ((ink.rop3 >> 16) & 0xFF) == 0xF0 : ink.rop2 == R2_COPYPEN;
  for (int y = r.top; y < r.bottom; ++y) {
    // Shifted by the origin so that the row can be indexed with device x directly.
    Pixel* row = target.Row(y + o.y) + o.x;
    if (copy && !ink.pattern) {
      std::fill(row + r.left, row + r.right, mono ? ToMonoPixel(ink.color) : (ink.color | 0xFF000000u));
      continue;
    }
    for (int x = r.left; x < r.right; ++x) {
      Pixel p = InkPixel(ink, x, y);
      if (mono) p = ToMonoPixel(p);
      const Pixel d = row[x];
      // There is no source bitmap in a fill, so a ternary operation sees zero for it.
      row[x] = ink.rop3 ? Rop3(ink.rop3, p, 0, d) : Rop2(ink.rop2, p, d);
    }
  }
}

// The counterpart of FillRaster for a DC that draws through a QPainter. The caller passes
// rectangles that are already clipped, so no clip is set on the painter here.
void FillPainter(DcObj& dc, const RECT& r, const Ink& ink) {
  if (!dc.painter) return;
  if (ink.pattern) {
    // Tile the pattern as an image brush anchored at the brush origin.
    QImage img(reinterpret_cast<const uchar*>(ink.pattern->Bits()), ink.pattern->Width(), ink.pattern->Height(),
               ink.pattern->StrideBytes(), QImage::Format_RGB32);
    // The QImage above merely wraps the brush's memory. This copy owns its pixels, so recolouring
    // a monochrome tile leaves the brush as it was.
    QImage tile = img.copy();
    if (ink.patternMono)
      for (int y = 0; y < tile.height(); ++y) {
        auto* row = reinterpret_cast<Pixel*>(tile.scanLine(y));
        for (int x = 0; x < tile.width(); ++x) row[x] = (row[x] & 0xFFFFFF) == 0xFFFFFF ? ink.patBk : ink.patText;
      }
    QBrush b(tile);
    b.setTransform(QTransform::fromTranslate(ink.org.x, ink.org.y));
    dc.painter->fillRect(ToQRect(r), b);
    return;
  }
  Pixel c = ink.color;
  if (ink.rop3)
    c = Rop3(ink.rop3, c, 0, 0xFFFFFFFFu);  // a page starts white
  else if (ink.rop2 != R2_COPYPEN)
    c = Rop2(ink.rop2, c, 0xFFFFFFFFu);
  dc.painter->fillRect(ToQRect(r), QColor::fromRgb(c));
}
}  // namespace

// Takes device coordinates. Order matters: an open path collects the rectangle before clipping and
// before the measuring test, so a path is independent of the clip and can be built on a measuring
// DC. Otherwise each clipped part is painted and marked dirty.
void FillDevice(DcObj& dc, RECT r, const Ink& ink) {
  if (ink.null || EmptyRect(r)) return;
  if (dc.inPath) {
    *dc.path += ToQRect(r);
    return;
  }
  if (dc.dkind == DcKind::Measure) return;
  Surface* target = TargetSurface(dc);
  for (const RECT& c : ClipRects(dc)) {
    const RECT part = IntersectRects(r, c);
    if (EmptyRect(part)) continue;
    if (target)
      FillRaster(dc, *target, part, ink);
    else
      FillPainter(dc, part, ink);
    MarkDirty(dc, part);
  }
}

// ---- Recording -----------------------------------------------------------------------------

bool Recording(const DcObj& dc) { return dc.recording && dc.recordDepth == 0; }

// Appends a record holding a snapshot of the drawing state. The reference returned points into the
// records vector, so the caller must finish with it before the next record is added.
GdiRecord& Record(DcObj& dc, const char* op) {
  GdiRecord r;
  r.op = op;
  PenObj* pen = GetPen(dc.s.pen);
  // CLR_INVALID stands for a pen that draws nothing, and below for a brush that is not solid, so
  // neither can be mistaken for black, which is 0.
  r.penColor = (!pen || pen->style == PS_NULL) ? CLR_INVALID : pen->color;
  BrushObj* brush = GetBrush(dc.s.brush);
  r.brushColor = (!brush || brush->style != BS_SOLID) ? CLR_INVALID : brush->Color();
  r.textColor = dc.s.text;
  r.bkColor = dc.s.bk;
  r.bkMode = dc.s.bkMode;
  if (FontObj* f = GetFont(dc.s.font)) r.font = f->lf;
  // Called for its side effect: clipBox may be out of date until the rectangles are rebuilt. The
  // box is recorded in device coordinates.
  ClipRects(dc);
  r.clipBox = dc.clipBox;
  dc.records.push_back(std::move(r));
  return dc.records.back();
}

}  // namespace gdi

using namespace gdi;

// ---- Creating and deleting -------------------------------------------------------------------

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, HRGN visible) {
  auto dc = std::make_unique<DcObj>();
  dc->dkind = DcKind::Surface;
  dc->surface = std::move(surface);
  dc->origin = origin;
  // The region's value is copied, so the caller's handle may change or go away later. If the
  // handle does not resolve, the whole surface stays visible.
  if (RegionObj* r = GetRegion(visible)) dc->visible = r->rgn;
  return NewDC(std::move(dc));
}

// Replaces the visible region, or lifts the restriction when the handle does not resolve. The clip
// chosen by the program is separate and stays selected.
BOOL SetDCVisibleRgn(HDC h, HRGN visible) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  if (RegionObj* r = GetRegion(visible))
    dc->visible = r->rgn;
  else
    dc->visible.reset();
  InvalidateClip(*dc);
  return TRUE;
}

// The box is in surface pixels, as MarkDirty stores it. With `reset` the next call reports just
// what was drawn since this one.
RECT GetDCDirtyRect(HDC h, bool reset) {
  DcObj* dc = GetDC(h);
  if (!dc) return RECT{};
  const RECT r = dc->dirty;
  if (reset) dc->dirty = RECT{};
  return r;
}

// The handle passed in is not used: a new memory DC starts with the one-pixel monochrome bitmap
// whatever it is meant to match.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<DcObj>();
  dc->dkind = DcKind::Memory;
  return NewDC(std::move(dc));
}

HDC CreateMeasureDC() {
  auto dc = std::make_unique<DcObj>();
  dc->dkind = DcKind::Measure;
  return NewDC(std::move(dc));
}

BOOL DeleteDC(HDC h) {
  if (!GetDC(h)) return FALSE;
  Unregister(h.value);
  return TRUE;
}

// The kind of the object picks the slot, and the previous occupant is returned so that the caller
// can put it back. An empty handle means that nothing was selected.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  DcObj* dc = GetDC(h);
  Object* o = LookupAny(obj.value);
  if (!dc || !o) return HGDIOBJ();
  auto swap = [&](auto& slot) {
    using H = std::remove_reference_t<decltype(slot)>;
    const H old = slot;
    // The new object is referenced before the old one is released, so selecting the object that is
    // already selected cannot drop its last reference in between.
    AddRef(obj.value);
    slot = H(obj.value);
    ReleaseRef(old.value);
    return HGDIOBJ(old.value);
  };
  switch (o->kind) {
    case Kind::Pen: return swap(dc->s.pen);
    case Kind::Brush: return swap(dc->s.brush);
    case Kind::Font: return swap(dc->s.font);
    case Kind::Bitmap: {
      if (dc->dkind != DcKind::Memory) return HGDIOBJ();
      dc->raster.reset();  // bound to the pixels of the bitmap going out
      HGDIOBJ old = swap(dc->s.bitmap);
      // The drawable area of a memory DC is the size of its bitmap.
      InvalidateClip(*dc);
      return old;
    }
    // A region is copied into the clip rather than held, so there is no old object to return; the
    // result is the region kind code in the form of a handle.
    case Kind::Region: return HGDIOBJ(static_cast<std::uintptr_t>(SelectClipRgn(h, HRGN(obj.value))));
    default: return HGDIOBJ();
  }
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  DcObj* dc = GetDC(h);
  if (!dc) return HGDIOBJ();
  switch (type) {
    case OBJ_PEN: return ToGdiObj(dc->s.pen);
    case OBJ_BRUSH: return ToGdiObj(dc->s.brush);
    case OBJ_FONT: return ToGdiObj(dc->s.font);
    case OBJ_BITMAP: return ToGdiObj(dc->s.bitmap);
    default: return HGDIOBJ();
  }
}

// ---- Colours and modes ---------------------------------------------------------------------

namespace {
template <class T, class F>
T SetField(HDC h, T value, F field, T fail) {
  DcObj* dc = GetDC(h);
  if (!dc) return fail;
  T& slot = field(*dc);
  const T old = slot;
  slot = value;
  return old;
}
template <class T, class F>
T GetField(HDC h, F field, T fail) {
  DcObj* dc = GetDC(h);
  return dc ? field(*dc) : fail;
}
}  // namespace

COLORREF SetTextColor(HDC h, COLORREF c) {
  // Masking to 24 bits means a stored colour can never equal CLR_INVALID, which keeps the failure
  // result unambiguous.
  return SetField<COLORREF>(
      h, c & 0xFFFFFF, [](DcObj& d) -> COLORREF& { return d.s.text; }, CLR_INVALID);
}
COLORREF GetTextColor(HDC h) {
  return GetField<COLORREF>(
      h, [](DcObj& d) { return d.s.text; }, CLR_INVALID);
}
COLORREF SetBkColor(HDC h, COLORREF c) {
  return SetField<COLORREF>(
      h, c & 0xFFFFFF, [](DcObj& d) -> COLORREF& { return d.s.bk; }, CLR_INVALID);
}
COLORREF GetBkColor(HDC h) {
  return GetField<COLORREF>(
      h, [](DcObj& d) { return d.s.bk; }, CLR_INVALID);
}
int SetBkMode(HDC h, int mode) {
  // Zero is neither mode, so it can report both a bad handle and a rejected mode; the current mode
  // is left unchanged.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return SetField<int>(
      h, mode, [](DcObj& d) -> int& { return d.s.bkMode; }, 0);
}
int GetBkMode(HDC h) {
  return GetField<int>(
      h, [](DcObj& d) { return d.s.bkMode; }, 0);
}
int SetROP2(HDC h, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return SetField<int>(
      h, rop2, [](DcObj& d) -> int& { return d.s.rop2; }, 0);
}
int GetROP2(HDC h) {
  return GetField<int>(
      h, [](DcObj& d) { return d.s.rop2; }, 0);
}
int SetPolyFillMode(HDC h, int mode) {
  // Values other than WINDING are stored as ALTERNATE, so the polygon code has two cases to deal
  // with.
  return SetField<int>(
      h, mode == WINDING ? WINDING : ALTERNATE, [](DcObj& d) -> int& { return d.s.polyFill; }, 0);
}
int SetStretchBltMode(HDC h, int mode) {
  return SetField<int>(
      h, mode, [](DcObj& d) -> int& { return d.s.stretchMode; }, 0);
}
UINT SetTextAlign(HDC h, UINT align) {
  // Zero is a valid alignment, so failure needs a value with all bits set.
  return SetField<UINT>(
      h, align, [](DcObj& d) -> UINT& { return d.s.textAlign; }, 0xFFFFFFFFu);
}
UINT GetTextAlign(HDC h) {
  return GetField<UINT>(
      h, [](DcObj& d) { return d.s.textAlign; }, 0xFFFFFFFFu);
}
int SetTextCharacterExtra(HDC h, int extra) {
  // Zero and small negative spacings are legitimate previous values, hence the extreme number as
  // the failure result.
  return SetField<int>(
      h, extra, [](DcObj& d) -> int& { return d.s.charExtra; }, 0x80000000);
}
int GetTextCharacterExtra(HDC h) {
  return GetField<int>(
      h, [](DcObj& d) { return d.s.charExtra; }, 0x80000000);
}
double SetTextBaselineFraction(HDC h, double fraction) {
  return SetField<double>(
      h, std::clamp(fraction, -0.5, 0.5), [](DcObj& d) -> double& { return d.s.baselineFraction; }, 0);
}

BOOL SetTextJustification(HDC h, int extra, int breakCount) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  // A break count of zero or less clears both fields, which turns justification off instead of
  // leaving an amount with nothing to spread it over.
  dc->s.justExtra = breakCount > 0 ? extra : 0;
  dc->s.justBreaks = breakCount > 0 ? breakCount : 0;
  return TRUE;
}

// 32-bit surfaces show every colour as it is.
COLORREF GetNearestColor(HDC h, COLORREF c) {
  DcObj* dc = GetDC(h);
  if (!dc) return CLR_INVALID;
  if (TargetMono(*dc)) return ColorFromPixel(ToMonoPixel(PixelFromColor(c)));
  return c & 0xFFFFFF;
}

// The origin is in device coordinates, since InkPixel subtracts it from device positions. Moving
// the window origin does not move the pattern.
BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* old) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  if (old) *old = dc->s.brushOrg;
  dc->s.brushOrg = POINT{x, y};
  return TRUE;
}
BOOL GetBrushOrgEx(HDC h, POINT* out) {
  DcObj* dc = GetDC(h);
  if (!dc || !out) return FALSE;
  *out = dc->s.brushOrg;
  return TRUE;
}

// ---- Origins -------------------------------------------------------------------------------

namespace {
// Shared by the window and viewport setters; the member pointer says which origin changes. The old
// value is written out before the update, and `relative` makes x and y offsets from it.
BOOL SetOrg(HDC h, POINT DcState::*field, int x, int y, POINT* old, bool relative) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  POINT& p = dc->s.*field;
  if (old) *old = p;
  p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}
BOOL GetOrg(HDC h, POINT DcState::*field, POINT* out) {
  DcObj* dc = GetDC(h);
  if (!dc || !out) return FALSE;
  *out = dc->s.*field;
  return TRUE;
}
}  // namespace

BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* old) { return SetOrg(h, &DcState::windowOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC h, POINT* out) { return GetOrg(h, &DcState::windowOrg, out); }
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) { return SetOrg(h, &DcState::viewportOrg, x, y, old, false); }
BOOL GetViewportOrgEx(HDC h, POINT* out) { return GetOrg(h, &DcState::viewportOrg, out); }
BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, POINT* old) { return SetOrg(h, &DcState::windowOrg, dx, dy, old, true); }
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
  return SetOrg(h, &DcState::viewportOrg, dx, dy, old, true);
}

BOOL LPtoDP(HDC h, POINT* pts, int count) {
  DcObj* dc = GetDC(h);
  // A null array is accepted when the count is zero or less, as there is nothing to convert.
  if (!dc || (!pts && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) pts[i] = ToDevice(*dc, pts[i]);
  return TRUE;
}

BOOL DPtoLP(HDC h, POINT* pts, int count) {
  DcObj* dc = GetDC(h);
  if (!dc || (!pts && count > 0)) return FALSE;
  // The exact inverse of ToDevice: device x 25 with a window origin of 10 and a viewport origin of
  // 5 gives 25 + 10 - 5 = 30.
  for (int i = 0; i < count; ++i)
    pts[i] =
        POINT{pts[i].x + dc->s.windowOrg.x - dc->s.viewportOrg.x, pts[i].y + dc->s.windowOrg.y - dc->s.viewportOrg.y};
  return TRUE;
}

// ---- SaveDC / RestoreDC --------------------------------------------------------------------

int SaveDC(HDC h) {
  DcObj* dc = GetDC(h);
  if (!dc) return 0;
  dc->saved.push_back(dc->s);
  // The same handles now sit in two states, so each needs a second reference. The result is the
  // new depth, counted from 1, which RestoreDC accepts as a level.
  AddRefState(dc->s);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int level) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  const int count = static_cast<int>(dc->saved.size());
  // Negative levels count back from the newest: with three saved states, -1 gives 3 and -3 gives
  // 1. Zero gives 0 and is refused below.
  const int target = level < 0 ? count + level + 1 : level;
  if (target < 1 || target > count) return FALSE;
  // Levels above the target are thrown away, so they cannot be restored afterwards.
  while (static_cast<int>(dc->saved.size()) > target) {
    ReleaseState(dc->saved.back());
    dc->saved.pop_back();
  }
  DcState restored = std::move(dc->saved.back());
  dc->saved.pop_back();
  // Kept so that the outgoing references can be released once the restored state is in place.
  const DcState current = dc->s;
  dc->s = std::move(restored);  // the saved references pass to the current state
  ReleaseState(current);
  // The restored state brings its own clip and, for a memory DC, its own bitmap. The visible
  // region is not part of the state and stays as it is.
  InvalidateClip(*dc);
  return TRUE;
}

// ---- Clipping ------------------------------------------------------------------------------

namespace {
// Classifies the effective clip, with the visible region and drawable area included, not just the
// region the program selected.
int EffectiveKind(DcObj& dc) {
  const auto& rects = ClipRects(dc);
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
// With no clip selected the whole drawable area stands in for it, so excluding a rectangle has
// something to subtract from.
QRegion CurrentClip(DcObj& dc) { return dc.s.clip ? *dc.s.clip : DeviceArea(dc); }
}  // namespace

int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

// The region is taken in device coordinates, without applying the origins. An unresolved handle
// removes the clip under RGN_COPY and is an error in the other modes.
int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  DcObj* dc = GetDC(h);
  if (!dc) return ERROR;
  RegionObj* r = GetRegion(rgn);
  if (!r) {
    if (mode != RGN_COPY) return ERROR;
    dc->s.clip.reset();
  } else {
    const QRegion cur = CurrentClip(*dc);
    switch (mode) {
      case RGN_COPY: dc->s.clip = r->rgn; break;
      case RGN_AND: dc->s.clip = cur.intersected(r->rgn); break;
      case RGN_OR: dc->s.clip = cur.united(r->rgn); break;
      case RGN_XOR: dc->s.clip = cur.xored(r->rgn); break;
      case RGN_DIFF: dc->s.clip = cur.subtracted(r->rgn); break;
      // Returns before InvalidateClip, with the clip untouched.
      default: return ERROR;
    }
  }
  InvalidateClip(*dc);
  return EffectiveKind(*dc);
}

// Answers 1 when the clip was copied into `rgn`, 0 when no clip is selected (then `rgn` keeps its
// content) and -1 for a bad handle.
int GetClipRgn(HDC h, HRGN rgn) {
  DcObj* dc = GetDC(h);
  RegionObj* r = GetRegion(rgn);
  if (!dc || !r) return -1;
  if (!dc->s.clip) return 0;
  r->rgn = *dc->s.clip;
  return 1;
}

int GetClipBox(HDC h, RECT* box) {
  DcObj* dc = GetDC(h);
  if (!dc) return ERROR;
  ClipRects(*dc);
  if (box) {
    RECT b = dc->clipBox;
    POINT pts[2] = {{b.left, b.top}, {b.right, b.bottom}};
    // An empty box is reported as all zeros; converting it would turn it into a shifted,
    // meaningless position.
    if (!EmptyRect(b)) DPtoLP(h, pts, 2);
    *box = EmptyRect(b) ? RECT{} : RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
  }
  return EffectiveKind(*dc);
}

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
  DcObj* dc = GetDC(h);
  if (!dc) return ERROR;
  // Converted to device coordinates now, so a later change of origin does not move the clip. The
  // normalised form lets the corners come in either order.
  const RECT d = NormalRect(ToDevice(*dc, RECT{left, top, right, bottom}));
  dc->s.clip = CurrentClip(*dc).intersected(ToQRect(d));
  InvalidateClip(*dc);
  return EffectiveKind(*dc);
}

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
  DcObj* dc = GetDC(h);
  if (!dc) return ERROR;
  const RECT d = NormalRect(ToDevice(*dc, RECT{left, top, right, bottom}));
  dc->s.clip = CurrentClip(*dc).subtracted(ToQRect(d));
  InvalidateClip(*dc);
  return EffectiveKind(*dc);
}

int OffsetClipRgn(HDC h, int dx, int dy) {
  DcObj* dc = GetDC(h);
  if (!dc) return ERROR;
  // Without a selected clip there is nothing to move; the drawable area itself stays put.
  if (dc->s.clip) dc->s.clip->translate(dx, dy);
  InvalidateClip(*dc);
  return EffectiveKind(*dc);
}

BOOL RectVisible(HDC h, const RECT* r) {
  DcObj* dc = GetDC(h);
  if (!dc || !r) return FALSE;
  const RECT d = NormalRect(ToDevice(*dc, *r));
  // Tested against the actual rectangles, not their bounding box, so a rectangle lying in a hole
  // of the clip is not visible.
  for (const RECT& c : ClipRects(*dc))
    if (!EmptyRect(IntersectRects(c, d))) return TRUE;
  return FALSE;
}

BOOL PtVisible(HDC h, int x, int y) {
  const RECT r{x, y, x + 1, y + 1};
  return RectVisible(h, &r);
}

// ---- Capabilities --------------------------------------------------------------------------

int GetDeviceCaps(HDC h, int index) {
  DcObj* dc = GetDC(h);
  if (!dc) return 0;
  // A printer answers from its own table, where entries that nobody filled are 0; the bounds test
  // keeps the index inside its 128 places.
  if (dc->dkind == DcKind::Printer) return (index >= 0 && index < 128) ? dc->caps[index] : 0;
  const Surface* s = TargetSurface(*dc);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return TargetMono(*dc) ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return s ? s->Width() : 1920;
    case VERTRES: return s ? s->Height() : 1080;
    // Size in millimetres at 96 pixels per inch: 1920 * 254 / 960 = 508. Multiplying first keeps
    // the precision that integer division would lose.
    case HORZSIZE: return (s ? s->Width() : 1920) * 254 / 960;
    case VERTSIZE: return (s ? s->Height() : 1080) * 254 / 960;
    default: return 0;
  }
}

// ---- Paths ---------------------------------------------------------------------------------

BOOL BeginPath(HDC h) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  // From here FillDevice adds rectangles to the path instead of painting. A path left over from
  // before is discarded.
  dc->inPath = true;
  dc->path = QRegion();
  dc->pathFigures.clear();
  return TRUE;
}

BOOL EndPath(HDC h) {
  DcObj* dc = GetDC(h);
  if (!dc || !dc->inPath) return FALSE;
  // Closes collection but keeps the path, which PathToRegion needs.
  dc->inPath = false;
  return TRUE;
}

BOOL AbortPath(HDC h) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  dc->inPath = false;
  dc->path.reset();
  dc->pathFigures.clear();
  return TRUE;
}

HRGN PathToRegion(HDC h) {
  DcObj* dc = GetDC(h);
  // The path must have been ended, and it is consumed below: a second call without a new path
  // gives an empty handle.
  if (!dc || dc->inPath || !dc->path) return HRGN();
  std::vector<RECT> rects;
  for (const QRect& q : *dc->path) rects.push_back(FromQRect(q));
  // Each traced figure is closed and filled by the fill mode: the pixels inside, as Polygon fills.
  for (const std::vector<POINT>& figure : dc->pathFigures) {
    // Fewer than three points enclose no area.
    if (figure.size() < 3) continue;
    LONG top = figure[0].y, bottom = figure[0].y;
    for (const POINT& p : figure) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    gdi::PolygonSpans(figure, dc->s.polyFill, top, bottom,
                      [&](LONG y, int x0, int x1) { rects.push_back(RECT{x0, y, x1, y + 1}); });
  }
  dc->path.reset();
  dc->pathFigures.clear();
  return CreateRegionFromRects(rects);
}

// ---- Recording -----------------------------------------------------------------------------

void StartRecording(HDC h) {
  if (DcObj* dc = GetDC(h)) {
    dc->recording = true;
    // Records from an earlier session are dropped.
    dc->records.clear();
  }
}

std::vector<GdiRecord> StopRecording(HDC h) {
  DcObj* dc = GetDC(h);
  if (!dc) return {};
  dc->recording = false;
  // The records are moved out to the caller; StartRecording clears the vector before it is used
  // again.
  return std::move(dc->records);
}

// Refers to the DC's live list, so later recorded calls change it and the reference must not
// outlive the DC. A bad handle gives a shared empty list.
const std::vector<GdiRecord>& RecordedCalls(HDC h) {
  static const std::vector<GdiRecord> none;
  DcObj* dc = GetDC(h);
  return dc ? dc->records : none;
}
