/*
 * Lets the user edit one column's filter as one or two conditions joined by AND or OR, and tells
 * whether a whole criteria is simple enough for that form. ExecuteFilterDialog runs the sequence:
 * Prepare loads the column's present conditions, FormCloseQuery reads and checks the rows when OK
 * is pressed, and ApplyToCriteria writes them back. Between the last two, the values wait in
 * fValues and fTexts, so the criteria is left unchanged until the dialog has closed with OK. The
 * helper found in Prepare decides which operators and value editors appear.
 */
#include "filter-builder/kcFilterDialog.h"

#include <set>

#include "controls/kcLocalize.h"
#include "editors/kcTextEdit.h"
#include "platform/core/Utf8.h"

namespace {

// Depends on the declaration order of the kinds: whatever is declared after foNotLike makes
// IsComplexFilter report a complex filter.
bool IsSimpleKind(TkcFilterOperatorKind AKind) { return AKind <= foNotLike; }

// Operators 1..8 are kinds 0..7; the blank tests are equal / not equal with Null.
TkcConditionOperator OperatorOfCondition(TkcFilterCriteriaItem* AItem) {
  // The criteria decides what counts as null, so a stored "equal" with such a value selects "is
  // blank" in the operator box.
  return ConditionOperatorOf(AItem->OperatorKind(), AItem->GetCriteria()->ValueIsNull(AItem->Value()));
}

// Searches depth first and returns the first condition linked to the column, or null. Prepare
// relies on that order: in a group of two conditions on one column it gets the first and takes the
// second from the parent.
TkcFilterCriteriaItem* FindCondition(TkcFilterCriteriaItemList* AGroup, TObject* AItemLink) {
  for (int i = 0; i < AGroup->GetCount(); ++i) {
    TkcCustomFilterCriteriaItem* node = AGroup->GetItem(i);
    if (node->IsItemList()) {
      if (auto* found = FindCondition(static_cast<TkcFilterCriteriaItemList*>(node), AItemLink)) return found;
    } else if (static_cast<TkcFilterCriteriaItem*>(node)->ItemLink() == AItemLink) {
      return static_cast<TkcFilterCriteriaItem*>(node);
    }
  }
  return nullptr;
}

}  // namespace

// A simple filter joins its nodes with AND, and each node is one simple condition or a group of
// exactly two on the same column. "(A > 1 or A < 0) and B = 2" is simple. An empty AND root is
// simple too.
bool IsComplexFilter(TkcFilterCriteria* ACriteria) {
  TkcFilterCriteriaItemList* root = ACriteria->Root();
  if (root->BoolOperatorKind() != fboAnd) return true;
  std::set<TObject*> met;
  for (int i = 0; i < root->GetCount(); ++i) {
    TkcCustomFilterCriteriaItem* node = root->GetItem(i);
    TObject* column;
    if (!node->IsItemList()) {
      auto* item = static_cast<TkcFilterCriteriaItem*>(node);
      if (!IsSimpleKind(item->OperatorKind())) return true;
      column = item->ItemLink();
    } else {
      auto* group = static_cast<TkcFilterCriteriaItemList*>(node);
      if (group->GetCount() != 2 || (group->BoolOperatorKind() != fboAnd && group->BoolOperatorKind() != fboOr))
        return true;
      // Must precede the casts below, which are valid only for nodes that are conditions.
      if (group->GetItem(0)->IsItemList() || group->GetItem(1)->IsItemList()) return true;
      auto* a = static_cast<TkcFilterCriteriaItem*>(group->GetItem(0));
      auto* b = static_cast<TkcFilterCriteriaItem*>(group->GetItem(1));
      if (!IsSimpleKind(a->OperatorKind()) || !IsSimpleKind(b->OperatorKind()) || a->ItemLink() != b->ItemLink())
        return true;
      column = a->ItemLink();
    }
    // Each column may own one node. "A > 1 and A < 9" written as two nodes directly under the root
    // is therefore complex, while the same pair inside one group is not.
    if (!met.insert(column).second) return true;
  }
  return false;
}

// Builds the layout only; captions, operator lists and value editors come from Prepare. The
// controls are owned by the form, unlike the value editors.
TkcFilterDialog::TkcFilterDialog(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetClientWidth(414);
  SetClientHeight(175);
  auto label = [this](int x, int y, int w, int h) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetBounds(x, y, w, h);
    return l;
  };
  auto combo = [this](int y, int tab) {
    auto* c = new TkcComboBox(this);
    c->SetParent(this);
    c->Properties()->SetDropDownListStyle(lsFixedList);
    c->SetBounds(8, y, 193, 21);
    c->SetTabOrder(tab);
    return c;
  };
  auto radio = [this](int x, int w, int tab) {
    auto* r = new TkcRadioButton(this);
    r->SetParent(this);
    r->SetBounds(x, 74, w, 17);
    r->SetTabOrder(tab);
    return r;
  };
  lblTitle = label(8, 8, 87, 13);
  bvlLine = new TBevel(this);
  bvlLine->SetParent(this);
  bvlLine->SetBounds(8, 34, 396, 4);
  bvlLine->SetShape(bsTopLine);
  lblColumnCaption = label(8, 27, 71, 13);
  cbOperator1 = combo(46, 0);
  // Stays hidden and only lends its bounds to the value editor that Prepare creates for the row.
  lblEdit1PlaceHolder = label(208, 46, 193, 21);
  lblEdit1PlaceHolder->SetVisible(false);
  rbAnd = radio(56, 60, 1);
  rbAnd->SetChecked(true);
  rbOr = radio(120, 65, 2);
  cbOperator2 = combo(96, 3);
  lblEdit2PlaceHolder = label(208, 96, 193, 21);
  lblEdit2PlaceHolder->SetVisible(false);
  lblSingle = label(8, 134, 185, 13);
  lblSeries = label(8, 153, 200, 13);
  btnOK = new TkcButton(this);
  btnOK->SetParent(this);
  btnOK->SetBounds(248, 144, 75, 23);
  btnOK->SetDefault(true);
  // The modal result tells FormCloseQuery which button closed the form: mrOk starts the checks,
  // while mrCancel closes without them.
  btnOK->SetModalResult(mrOk);
  btnOK->SetTabOrder(4);
  btnCancel = new TkcButton(this);
  btnCancel->SetParent(this);
  btnCancel->SetBounds(330, 144, 75, 23);
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetTabOrder(5);
  cbOperator1->Properties()->OnChange = [this](TObject*) { OperatorChanged(0); };
  cbOperator2->Properties()->OnChange = [this](TObject*) { OperatorChanged(1); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
}

TkcFilterDialog::~TkcFilterDialog() {
  // The value editors have no owner: they go before the form frees its children.
  for (IkcFilterEdit*& edit : fEdits) {
    // Skipping null slots covers a Prepare that stopped before both editors were made.
    if (!edit) continue;
    // Taking the control off the form first keeps the form from touching it again. The delete goes
    // through the interface, whose virtual destructor destroys the whole control.
    edit->GetFilterEditControl()->SetParent(nullptr);
    delete edit;
    edit = nullptr;
  }
}

void TkcFilterDialog::DoShow() {
  TForm::DoShow();
  if (cbOperator1->CanFocus()) SetActiveControl(cbOperator1);
}

// Returns false when the criteria, the properties, a helper or an edit class is missing, and the
// dialog must then not be shown. Call it once per dialog, because it stores new editors without
// freeing earlier ones. The criteria, column and properties are kept as plain pointers and must
// outlive the dialog.
bool TkcFilterDialog::Prepare(TkcFilterCriteria* ACriteria, TObject* AItemLink, TkcCustomEditProperties* AProperties,
                              TkcValueTypeClass AValueTypeClass, const String& ACaption) {
  if (!ACriteria || !AProperties) return false;
  // The lookup on the next line needs the standard helpers; when they are already registered this
  // adds nothing.
  RegisterStandardFilterEditHelpers();
  fHelper = GetFilterEditsController()->GetHelperClass(AProperties->ClassType());
  if (!fHelper) return false;
  fCriteria = ACriteria;
  fItemLink = AItemLink;
  fProperties = AProperties;
  fValueType = AValueTypeClass;
  // False asks for the simple set: a row has one value editor, which could not hold the two values
  // of "between" or a list.
  fOperators = fHelper->GetSupportedOperators(AProperties, AValueTypeClass, false);
  if (!ACriteria->SupportedLike()) fOperators = fOperators.Without(kcLikeConditionOperators);
  SetCaption(LocalizeText("Custom Filter"));
  lblTitle->SetCaption(LocalizeText("Show rows where:"));
  btnOK->SetCaption(LocalizeText("OK"));
  btnCancel->SetCaption(LocalizeText("Cancel"));
  lblSingle->SetCaption(LocalizeText("Use") + " " + Ucs4ToUtf8(std::u32string(1, ACriteria->UnderscoreWildcard())) +
                        " " + LocalizeText("to represent any single character"));
  lblSeries->SetCaption(LocalizeText("Use") + " " + Ucs4ToUtf8(std::u32string(1, ACriteria->PercentWildcard())) + " " +
                        LocalizeText("to represent any series of characters"));
  FillOperatorCombo(cbOperator1);
  // Preselects like for text columns, otherwise equals, otherwise the first entry. An existing
  // condition replaces this choice further down.
  if (fOperators.Contains(kcoLike) && AValueTypeClass && AValueTypeClass->IsTextType())
    cbOperator1->SetItemIndex(IndexOfOperator(cbOperator1, kcoLike));
  else if (fOperators.Contains(kcoEqual))
    cbOperator1->SetItemIndex(IndexOfOperator(cbOperator1, kcoEqual));
  else
    cbOperator1->SetItemIndex(0);
  cbOperator1->Properties()->SetDropDownRows(cbOperator1->Properties()->Items()->Count());
  cbOperator2->Properties()->Items()->Assign(cbOperator1->Properties()->Items());
  // The empty first entry carries a null object, which GetSelectedOperator reads as 0, kcoNone.
  // That is how the second row says that it holds no condition.
  cbOperator2->Properties()->Items()->InsertObject(0, "", nullptr);
  cbOperator2->Properties()->SetDropDownRows(cbOperator2->Properties()->Items()->Count());
  cbOperator2->SetItemIndex(0);
  TLabel* places[2] = {lblEdit1PlaceHolder, lblEdit2PlaceHolder};
  for (int row = 0; row < 2; ++row) {
    // Without an in-place list a new editor is created, which the dialog owns and its destructor
    // frees.
    IkcFilterEdit* edit = CreateFilterEdit(fHelper, AProperties);
    if (!edit) return false;
    fEdits[row] = edit;
    TkcCustomEdit* control = edit->GetFilterEditControl();
    control->SetBoundsRect(places[row]->BoundsRect());
    control->SetParent(this);
    // Puts each editor right after its operator box in the tab sequence: with the first box at 0,
    // its editor gets 1 and the AND button then 2.
    control->SetTabOrder(OperatorBox(row)->TabOrder() + 1);
  }
  rbAnd->SetTabOrder(fEdits[0]->GetFilterEditControl()->TabOrder() + 1);
  rbAnd->SetCaption(LocalizeText("AND"));
  rbOr->SetCaption(LocalizeText("OR"));
  lblColumnCaption->SetTransparent(false);
  lblColumnCaption->SetCaption(ACaption + " ");
  if (TkcFilterCriteriaItem* condition = FindCondition(ACriteria->Root(), AItemLink)) {
    LoadConditionRow(cbOperator1, fEdits[0], condition);
    TkcFilterCriteriaItemList* parent = condition->Parent();
    // Only a group of the column's own can fill the second row; the neighbours of a condition
    // directly under the root are separate nodes.
    if (parent != ACriteria->Root() && parent->GetCount() > 1 && !parent->GetItem(1)->IsItemList()) {
      rbAnd->SetChecked(parent->BoolOperatorKind() == fboAnd);
      rbOr->SetChecked(parent->BoolOperatorKind() != fboAnd);
      LoadConditionRow(cbOperator2, fEdits[1], static_cast<TkcFilterCriteriaItem*>(parent->GetItem(1)));
    }
  }
  // Called explicitly because the default operators were selected before the editors existed, when
  // OperatorChanged had nothing to update.
  UpdateWildcardChars(0);
  UpdateWildcardChars(1);
  UpdateWildcardHints();
  return true;
}

// Each item's object slot holds the operator's number, not a real object, so it must not be
// dereferenced or freed. The number is needed because list positions shift with the supported set:
// without the like operators, position 6 holds kcoBlanks, number 9.
void TkcFilterDialog::FillOperatorCombo(TkcComboBox* ABox) {
  TStringList* items = ABox->Properties()->Items();
  items->Clear();
  for (int i = kcoEqual; i <= kLastConditionOperator; ++i)
    if (fOperators.Contains(static_cast<TkcConditionOperator>(i)))
      items->AddObject(GetConditionOperatorText(static_cast<TkcConditionOperator>(i)),
                       reinterpret_cast<TObject*>(static_cast<std::intptr_t>(i)));
}

TkcConditionOperator TkcFilterDialog::GetSelectedOperator(TkcComboBox* ABox) const {
  TStringList* items = ABox->Properties()->Items();
  int index = ABox->ItemIndex();
  // No selection counts as no operator, so callers need to handle only kcoNone.
  if (index < 0 || index >= items->Count()) return kcoNone;
  return static_cast<TkcConditionOperator>(reinterpret_cast<std::intptr_t>(items->Objects(index)));
}

int TkcFilterDialog::IndexOfOperator(TkcComboBox* ABox, TkcConditionOperator AOperator) const {
  // Searches by the stored number, not by the text, so the result does not depend on the
  // translation.
  return ABox->Properties()->Items()->IndexOfObject(reinterpret_cast<TObject*>(static_cast<std::intptr_t>(AOperator)));
}

void TkcFilterDialog::LoadConditionRow(TkcComboBox* ABox, IkcFilterEdit* AEdit, TkcFilterCriteriaItem* ACondition) {
  ABox->SetItemIndex(IndexOfOperator(ABox, OperatorOfCondition(ACondition)));
  // The column's properties say what a value is (a check box's checked and unchecked values).
  fHelper->WriteFilterValue(AEdit, fProperties, ACondition->Value());
}

// Lets the wildcard characters be typed only while the row's operator is like or not like. It
// changes the value editor's own properties, not the column's, and skips editors that are not text
// based.
void TkcFilterDialog::UpdateWildcardChars(int ARow) {
  auto* properties = dynamic_cast<TkcCustomTextEditProperties*>(fEdits[ARow]->GetFilterEditProperties());
  if (!properties) return;
  const TkcConditionOperator op = GetSelectedOperator(OperatorBox(ARow));
  const bool like = op == kcoLike || op == kcoNotLike;
  for (char32_t c : {fCriteria->UnderscoreWildcard(), fCriteria->PercentWildcard()})
    if (c < properties->ValidChars.size()) properties->ValidChars.set(c, like);
}

void TkcFilterDialog::OperatorChanged(int ARow) {
  // Prepare selects operators before it creates the editors, so a change event can arrive while
  // the slot is still empty.
  if (!fEdits[ARow]) return;
  UpdateWildcardChars(ARow);
  UpdateWildcardHints();
}

void TkcFilterDialog::UpdateWildcardHints() {
  auto like = [this](TkcComboBox* ABox) {
    TkcConditionOperator op = GetSelectedOperator(ABox);
    return op == kcoLike || op == kcoNotLike;
  };
  // One row with a like operator is enough, since the two hints serve both rows.
  bool visible = like(cbOperator1) || like(cbOperator2);
  lblSingle->SetVisible(visible);
  lblSeries->SetVisible(visible);
}

void TkcFilterDialog::ReadRow(TkcComboBox* ABox, IkcFilterEdit* AEdit, Variant& AValue, String& AText) {
  // Cleared first so that a failed read does not leave the result of an earlier attempt.
  AValue = Null();
  AText.clear();
  fHelper->ReadFilterValue(AEdit, fProperties, AValue, AText);
  // May convert the value in place or throw; FormCloseQuery catches the error. The display text
  // keeps the form it had before the conversion.
  ValidateConditionValue(AEdit, AValue, GetSelectedOperator(ABox), fValueType, fHelper);
}

void TkcFilterDialog::FormCloseQuery(TObject*, bool& CanClose) {
  if (ModalResult() != mrOk) return;
  // Closing is refused until every check has passed, so any way out through the handler keeps the
  // form open.
  CanClose = false;
  try {
    // The editors' own checks first (a mask, a date), then the column's type.
    for (IkcFilterEdit* edit : fEdits) edit->GetFilterEditControl()->ValidateEdit(true);
    if (btnOK->CanFocus()) btnOK->SetFocus();
    ReadRow(cbOperator1, fEdits[0], fValues[0], fTexts[0]);
    // Resets the second row even when it is not read. Otherwise a value from an earlier failed OK
    // would remain after the user had emptied the second operator.
    fValues[1] = Null();
    fTexts[1].clear();
    // A second row whose operator is empty is no condition: its value is not read.
    if (GetSelectedOperator(cbOperator2) != kcoNone) ReadRow(cbOperator2, fEdits[1], fValues[1], fTexts[1]);
  } catch (const Exception&) {
    // The dialog stays open and shows why.
    SetModalResult(mrNone);
    // Reported here instead of being thrown on, so the close query ends normally with CanClose
    // false. std::current_exception has to be called inside the handler, while the exception is
    // still active.
    Application->HandleException(this, std::current_exception());
    return;
  }
  CanClose = true;
}

// The value and text are taken by copy because a blank test replaces them. On a text column, "is
// blank" with "abc" still in the editor is stored as equal with Null and the text "blank".
void TkcFilterDialog::AddConditionFromRow(TkcFilterCriteriaItemList* AGroup, TkcComboBox* ABox, Variant AValue,
                                          String ADisplayText) {
  TkcConditionOperator op = GetSelectedOperator(ABox);
  if (op == kcoNone) return;
  if (op == kcoBlanks || op == kcoNonBlanks) {
    AValue = Null();
    ADisplayText = LocalizeText("blank");
  }
  // Changes only the display text: an empty string is still stored as an empty string, not as
  // Null.
  if (AValue.IsNull() || (AValue.IsStr() && VarToStr(AValue).empty())) ADisplayText = LocalizeText("blank");
  fCriteria->AddItem(AGroup, fItemLink, ConditionOperatorKind(op), AValue, ADisplayText);
}

// Valid only after the dialog has closed with mrOk, since FormCloseQuery fills the values used
// here. The update spans the removal and the additions, and it is closed on failure too.
void TkcFilterDialog::ApplyToCriteria() {
  fCriteria->BeginUpdate();
  try {
    // The column's conditions must hold together with those of the other columns; the user's AND
    // or OR applies only inside the column's group.
    fCriteria->Root()->SetBoolOperatorKind(fboAnd);
    // Old conditions go before new ones are added, so the column is not filtered by both.
    fCriteria->RemoveItemByItemLink(fItemLink);
    if (GetSelectedOperator(cbOperator2) != kcoNone) {
      // Both rows share one group: ">= 5" and "< 10" become a single node under the root, the
      // shape that IsComplexFilter accepts and Prepare can load again.
      TkcFilterCriteriaItemList* group = fCriteria->Root()->AddItemList(rbOr->Checked() ? fboOr : fboAnd);
      AddConditionFromRow(group, cbOperator1, fValues[0], fTexts[0]);
      AddConditionFromRow(group, cbOperator2, fValues[1], fTexts[1]);
    } else {
      AddConditionFromRow(nullptr, cbOperator1, fValues[0], fTexts[0]);
    }
  } catch (...) {
    fCriteria->EndUpdate();
    throw;
  }
  fCriteria->EndUpdate();
}

void TkcFilterDialog::SetLookAndFeel(TkcLookAndFeel* ALookAndFeel) {
  for (TkcCustomEdit* control : {static_cast<TkcCustomEdit*>(cbOperator1), static_cast<TkcCustomEdit*>(cbOperator2)})
    control->Style()->LookAndFeel()->SetMasterLookAndFeel(ALookAndFeel);
  for (IkcFilterEdit* edit : fEdits)
    if (edit) edit->GetFilterEditControl()->Style()->LookAndFeel()->SetMasterLookAndFeel(ALookAndFeel);
  for (TkcRadioButton* radio : {rbAnd, rbOr}) radio->LookAndFeel()->SetMasterLookAndFeel(ALookAndFeel);
  for (TkcButton* button : {btnOK, btnCancel}) button->LookAndFeel()->SetMasterLookAndFeel(ALookAndFeel);
}

// Returns true only after the criteria has been updated; a failed Prepare or a cancelled dialog
// returns false without touching it.
bool ExecuteFilterDialog(TkcFilterCriteria* ACriteria, TObject* AItemLink, TkcCustomEditProperties* AProperties,
                         TFont* AFont, TkcLookAndFeel* ALookAndFeel, TkcValueTypeClass AValueTypeClass,
                         const String& ACaption) {
  // Application is the owner, but the unique_ptr frees the dialog on every return, along with its
  // value editors.
  auto dialog = std::make_unique<TkcFilterDialog>(Application);
  if (!dialog->Prepare(ACriteria, AItemLink, AProperties, AValueTypeClass, ACaption)) return false;
  if (ALookAndFeel) dialog->SetLookAndFeel(ALookAndFeel);
  if (AFont) dialog->Font()->Assign(AFont);
  if (dialog->ShowModal() != mrOk) return false;
  dialog->ApplyToCriteria();
  return true;
}
