/*
 * Keeps the pane before a splitter at a fitting size. A page resize runs Apply, which takes the
 * wanted size or share, limits it by FirstPaneSize and sets the pane; a splitter drag first
 * records a new wish. A size forced by a small page never overwrites that wish, so the pane grows
 * back with the page.
 */
#include "analyzer/ui/PaneSplit.h"

#include <algorithm>
#include <cmath>

int FirstPaneSize(int room, int wanted, int minFirst, int minSecond) {
  if (room <= 0) return 0;
  // With minimums 100 and 150, a room of 150 gives 150 * 100 / 250 = 60; the product is taken in
  // 64 bits against overflow.
  if (room < minFirst + minSecond) return static_cast<int>(static_cast<long long>(room) * minFirst / (minFirst + minSecond));
  return std::clamp(wanted, minFirst, room - minSecond);
}

// The initializer of fWanted calls Vertical(), which reads fFirst, so fFirst must stay declared
// before fWanted.
TPaneSplit::TPaneSplit(TComponent* AOwner, TWinControl* page, TControl* first, TSplitter* splitter, TPaneKeep keep,
                       int minFirst, int minSecond)
    : TComponent(AOwner),
      fPage(page),
      fFirst(first),
      fSplitter(splitter),
      fKeep(keep),
      fWanted(Vertical() ? first->Height() : first->Width()),
      fMinFirst(minFirst),
      fMinSecond(minSecond) {
  // A drag stops where the other pane would go under its minimum.
  fSplitter->MinSize = std::min(minFirst, minSecond);
  fSplitter->OnMoved = [this](TObject*) {
    fWanted = Size();
    if (const int room = Room(); room > 0) fShare = static_cast<double>(fWanted) / room;
    Apply();
  };
  fPage->OnResize = [this](TObject*) { Apply(); };
}

bool TPaneSplit::Vertical() const { return fFirst->Align() == alTop; }

int TPaneSplit::Room() const {
  const TRect r = fPage->ClientRect();
  return (Vertical() ? r.bottom - r.top - fSplitter->Height() : r.right - r.left - fSplitter->Width());
}

int TPaneSplit::Size() const { return Vertical() ? fFirst->Height() : fFirst->Width(); }

void TPaneSplit::Apply() {
  const int room = Room();
  if (room <= 0) return;  // a page not laid out yet keeps what it has
  if (fShare < 0) fShare = static_cast<double>(fWanted) / room;
  const int wanted = fKeep == pkShare ? static_cast<int>(std::lround(fShare * room)) : fWanted;
  const int size = FirstPaneSize(room, wanted, fMinFirst, fMinSecond);
  if (size == Size()) return;
  if (Vertical())
    fFirst->SetHeight(size);
  else
    fFirst->SetWidth(size);
}
