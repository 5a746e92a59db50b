// The clusters of a line as the text output draws it without the caller's places: what an edit
// places its caret and selection by.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/WinGdi.h"

namespace {

struct Case {
  const char* name;
  std::string text;
  UINT options;
  std::vector<int> visual;  // each cluster's first character, from left to right
  const char* reading;      // each cluster's way, from left to right: L or R
};

const Case kCases[] = {
    {"latin", "ab c", 0, {0, 1, 2, 3}, "LLLL"},
    {"accent and flag", "e\u0301\U0001F1E9\U0001F1EAx", 0, {0, 2, 4}, "LLL"},
    {"hebrew in latin", "ab \u05E9\u05DC\u05D5\u05DD!", 0, {0, 1, 2, 6, 5, 4, 3, 7}, "LLLRRRRL"},
    {"one hebrew letter in latin", "a \u05D5 b", 0, {0, 1, 2, 3, 4}, "LLRLL"},
    {"hebrew with a joiner", "x \u05D0\u200D\u05D1 y", 0, {0, 1, 4, 2, 5, 6}, "LLRRLL"},
    {"arabic", "\u0645\u0631\u062D", 0, {2, 1, 0}, "RRR"},
    // A lam-alef ligature's letters share its advance, the lam on the right.
    {"lam-alef", "\u0633\u0644\u0627\u0645", 0, {3, 2, 1, 0}, "RRRR"},
    // The abbreviation mark's bar stands over the rest of its word: one ligature, shared out.
    {"syriac abbreviation", "\u0710 \u070F\u0710\u0712 ab", 0, {4, 2, 1, 0, 5, 6, 7}, "RRRRLLL"},
    {"hindi conjunct", "\u0915\u094D\u0937\u093F a", 0, {0, 4, 5}, "LLL"},
    {"latin read right to left", "ab", ETO_RTLREADING, {0, 1}, "LL"},
    {"hebrew read right to left", "\u05E9\u05DC 12", ETO_RTLREADING, {3, 4, 2, 1, 0}, "LLRRR"},
};

}  // namespace

// The clusters stand side by side from the text's origin in visual order, each a grapheme
// cluster read the way its level goes, every character in one of them, and end where the line's
// measure ends.
TEST(GdiTextClusters, ClustersInVisualOrderTileTheLine) {
  EnsureGuiApplication();
  HDC dc = CreateMeasureDC();
  HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  auto old = SelectObject(dc, font);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<TEXTCLUSTER> clusters = GetTextClusters(dc, c.text, c.options);
    std::vector<int> visual;
    std::string reading;
    std::vector<int> owner(Utf8Length(c.text), -1);
    int x = 0;
    for (std::size_t k = 0; k < clusters.size(); ++k) {
      const TEXTCLUSTER& t = clusters[k];
      visual.push_back(t.first);
      reading += t.rtl ? 'R' : 'L';
      EXPECT_EQ(t.left, x);
      EXPECT_GT(t.right, t.left);
      x = t.right;
      const std::size_t from = Utf8OffsetOf(c.text, static_cast<std::size_t>(t.first));
      EXPECT_EQ(GraphemeEnd(c.text, from), Utf8OffsetOf(c.text, static_cast<std::size_t>(t.end)));
      for (int i = t.first; i < t.end; ++i) owner[static_cast<std::size_t>(i)] = static_cast<int>(k);
    }
    EXPECT_EQ(visual, c.visual);
    EXPECT_EQ(reading, c.reading);
    for (int k : owner) EXPECT_GE(k, 0);
    SIZE size{};
    GetTextExtentPoint32(dc, c.text, &size);
    EXPECT_EQ(x, size.cx);
  }
  // The fixed metrics of the tests: one cluster per character box, side by side.
  SelectObject(dc, old);
  SetFontSource(std::make_shared<FixedFontSource>(7, 11, 2));
  const std::vector<TEXTCLUSTER> boxes = GetTextClusters(dc, "a\u0301b", 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].first, 2);
  EXPECT_EQ(boxes[1].left, boxes[0].right);
  SetFontSource(nullptr);
  DeleteObject(font);
  DeleteDC(dc);
}
