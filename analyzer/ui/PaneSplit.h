#pragma once
// Two panes on either side of a splitter on one page, sized from what the page gives: neither is
// pushed out of a small window, nor left at its first size in a large one.

#include "platform/forms/ExtCtrls.h"

// The size of the first pane in `room` (the page less the splitter): `wanted` as far as both panes
// keep their minimums; a room too small for both minimums is shared in proportion to them.
int FirstPaneSize(int room, int wanted, int minFirst, int minSecond);

enum TPaneKeep {
  pkSize,  // the first pane keeps the size it was given (or the user dragged it to)
  pkShare  // it keeps its share of the room
};

// Sizes `first`, the pane aligned at the top or the left of `page` before `splitter`, whenever
// the page is resized; a drag of the splitter sets what it keeps. Its size when this is made is
// what it wants, and its share is the one it has in the page's first layout.
class TPaneSplit : public TComponent {
  VT_CLASS(TPaneSplit, TComponent)
public:
  TPaneSplit(TComponent* AOwner, TWinControl* page, TControl* first, TSplitter* splitter, TPaneKeep keep,
             int minFirst, int minSecond);
  // The first pane's size for the page as it is now.
  void Apply();
  int MinFirst() const { return fMinFirst; }
  int MinSecond() const { return fMinSecond; }

private:
  bool Vertical() const;
  int Room() const;
  int Size() const;
  TWinControl* fPage;
  TControl* fFirst;
  TSplitter* fSplitter;
  TPaneKeep fKeep;
  int fWanted;
  double fShare = -1;  // none yet
  int fMinFirst, fMinSecond;
};
