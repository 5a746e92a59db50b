// The joining forms of a part's Arabic letters, by which the glyphs seen for each form are kept
// and looked up (LayoutProofs::FormGlyphs).
#include "platform/gdi/TextProofs.h"

namespace gdi {

void LayoutProofs::FormGlyphs::FormsOf(std::u32string_view t, std::vector<unsigned char>& forms) {
  forms.assign(t.size(), 0);
  const auto joining = [&](std::size_t i) { return i < t.size() ? OwnAdvanceJoining(t[i]) : 0; };
  // The part alone is one of Qt's items, and a ligature is refused where its glyphs are compared.
  const auto noItemStarts = [](std::size_t) { return false; };
  const auto apart = [](std::size_t) { return ArabicForm::kApart; };
  for (std::size_t i = 0; i < t.size(); ++i)
    if (joining(i) != 0) forms[i] = static_cast<unsigned char>(ArabicForm::At(i, joining, noItemStarts, apart).form);
}

}  // namespace gdi
