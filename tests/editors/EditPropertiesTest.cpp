// The windowless editor model: change batching, defaults through the provider, validation
// through a stand-in edit, display texts, number grouping and bounds.

#include <gtest/gtest.h>

#include "editors/kcTextEdit.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Utf8.h"

namespace {

class TFakeEdit : public TObject, public IkcEditHost {
public:
  bool QueryInterface(const TGUID& IID, void** Obj) override { return GetInterfaceOf<IkcEditHost>(this, IID, Obj); }
  TObject* GetEditObject() override { return this; }
  TkcCustomEditProperties* GetOwnProperties() override { return own; }
  TkcCustomEditProperties* GetRepositoryItemProperties() override { return item; }
  Variant GetEditDisplayValue() override { return displayValue; }
  bool IsEditFocused() override { return true; }
  bool IsEditInplace() override { return false; }
  bool IsEditDesigning() override { return false; }
  bool IsEditModifiedAfterEnter() override { return true; }
  // Text that parses becomes a double, which gives the bounds check a number to compare; other
  // text, such as "typed", passes through unchanged.
  void DisplayValueToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) override {
    double d = 0;
    AEditValue = TryStrToFloat(VarToStr(ADisplayValue), d) ? Variant(d) : ADisplayValue;
  }
  // Neither pointer is owned: the tests aim them at local objects and redirect them between calls.
  TkcCustomEditProperties* own = nullptr;
  TkcCustomEditProperties* item = nullptr;
  // Differs from the texts the tests type, so finding it in a value proves that validation fetched
  // the edit's display value.
  Variant displayValue = String("current");
};

// Its alignment and read-only answers differ from those given without a provider (left, writable),
// so a result shows which source was used.
class TRightProvider : public TkcCustomEditDefaultValuesProvider {
public:
  TAlignment GetDefaultAlignment() override { return taRightJustify; }
  bool CanModifyValue() override { return false; }
  bool GetDefaultReadOnly() override { return readOnly; }
  // Can be switched during a test, to separate the read-only default from the refusal in
  // CanModifyValue.
  bool readOnly = true;
};

// A numeric text kind, as the spin and currency editors are.
class TNumberProperties : public TkcCustomTextEditProperties {
public:
  TNumberProperties() : TkcCustomTextEditProperties(nullptr) {}
  bool IsEditValueNumeric() override { return true; }
  // Ignores its argument, so the grouped field alone decides about grouping.
  bool IsThousandSeparatorShown(bool) override { return grouped; }
  bool grouped = false;
};

// With esEditList a text counts as valid only when the lookup items contain it or when it is
// empty.
class TListProperties : public TkcCustomTextEditProperties {
public:
  TListProperties() : TkcCustomTextEditProperties(nullptr) {}
  TkcTextEditingStyle GetEditingStyle() override { return esEditList; }
};

// The handler holds a reference to the caller's counter, so callers read their own variable after
// each step; the returned value is just the 0 of the reset.
int CountChanges(TkcCustomEditProperties& p, int& counter) {
  counter = 0;
  p.OnPropertiesChanged = [&counter](TObject*) { ++counter; };
  return counter;
}

class EditModelTest : public ::testing::Test {
protected:
  // FormatSettings is global, so it is saved before the change and put back in TearDown, which
  // also runs after a failed assertion. Without that, later tests would inherit these separators.
  void SetUp() override {
    saved = FormatSettings;
    FormatSettings.ThousandSeparator = ",";
    FormatSettings.DecimalSeparator = ".";
  }
  void TearDown() override { FormatSettings = saved; }
  TFormatSettings saved;
};

TEST_F(EditModelTest, DefaultsAndChangeBatching) {
  TkcCustomEditProperties p(nullptr);
  EXPECT_TRUE(p.AutoSelect());
  EXPECT_TRUE(p.UseMouseWheel);
  EXPECT_EQ(p.ClickKey, 0x400D);
  EXPECT_EQ(p.ClearKey, 0);
  EXPECT_EQ(p.ButtonsViewKind(), bvkNormal);

  int changes = 0;
  CountChanges(p, changes);
  p.BeginUpdate();
  // The value alternates, so at least nine of the ten calls really change it; a single
  // notification therefore proves that they were merged.
  for (int i = 0; i < 10; ++i) p.SetTransparent(i % 2 == 0);
  p.EndUpdate(true);
  EXPECT_EQ(changes, 1);
  p.BeginUpdate();
  p.SetAutoSelect(false);
  // Passing false closes the batch silently, although AutoSelect did change inside it.
  p.EndUpdate(false);
  EXPECT_EQ(changes, 1);
  p.EndUpdate(true);  // without BeginUpdate
  EXPECT_EQ(changes, 1);
  // A lock differs from a batch: releasing it does not raise the handler, and the change made
  // meanwhile can only be seen through ChangedOccurred.
  p.LockChanged(true);
  p.SetAutoSelect(true);
  p.LockChanged(false);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(p.ChangedOccurred());
  p.SetAutoSelect(true);  // no real change
  EXPECT_EQ(changes, 1);
}

TEST_F(EditModelTest, ProviderDefaultsAlignmentAndReadOnly) {
  // Held by pointer so that the provider can be destroyed while both property objects still refer
  // to it.
  auto provider = std::make_unique<TRightProvider>();
  TkcCustomEditProperties a(nullptr), b(nullptr);
  // Both objects share the provider: a receives explicit values later, while b keeps to the
  // defaults throughout.
  a.SetDefaultValuesProvider(provider.get());
  b.SetDefaultValuesProvider(provider.get());
  int changes = 0;
  CountChanges(a, changes);
  EXPECT_EQ(a.Alignment()->Horz(), taRightJustify);
  // Alignment() gives the effective value, while InnerAlignment() holds only what was assigned to
  // this object; reading the first must not mark the second.
  EXPECT_FALSE(a.InnerAlignment()->IsHorzAssigned());
  EXPECT_EQ(changes, 0);                   // reading raises nothing
  a.Alignment()->SetHorz(taRightJustify);  // the value shown, still an assignment
  EXPECT_TRUE(a.InnerAlignment()->IsHorzAssigned());
  EXPECT_EQ(changes, 1);

  EXPECT_TRUE(a.ReadOnly());  // the provider's default
  EXPECT_FALSE(a.CanModify());
  a.SetReadOnly(false);
  EXPECT_TRUE(a.CanModify());  // explicitly writable beats the provider's refusal
  // With the read-only default gone, only CanModifyValue still stands against b, so this isolates
  // its effect.
  provider->readOnly = false;
  EXPECT_FALSE(b.CanModify());  // provider: value not modifiable

  // Destroying the provider must clear the pointer in each object that uses it; afterwards b
  // answers with the built-in defaults again instead of reaching into a dead object.
  provider.reset();
  EXPECT_EQ(a.DefaultValuesProvider(), nullptr);
  EXPECT_EQ(b.DefaultValuesProvider(), nullptr);
  EXPECT_FALSE(b.ReadOnly());
  EXPECT_EQ(b.Alignment()->Horz(), taLeftJustify);
}

TEST_F(EditModelTest, AssignCopiesWhatItShould) {
  TkcCustomTextEditProperties source(nullptr), target(nullptr);
  int closes = 0;
  // Set on the target only: if Assign copied this event, the source's null would wipe it out.
  target.OnClosePopup = [&closes](TObject*, TkcEditCloseUpReason) { ++closes; };
  source.OnClosePopup = nullptr;
  source.SetReadOnly(true);
  source.SetMinValue(5);
  source.SetLookupItemsSorted(true);
  // Added in the wrong order on purpose; because the list is sorted, "a" has to come first in the
  // target.
  source.LookupItems()->Add("b");
  source.LookupItems()->Add("a");
  // In the visible caption a single ampersand disappears and a doubled one becomes one, giving
  // "Open & close".
  source.Buttons()->Add()->SetCaption("&Open && close");
  // A bound that the source lacks, to show that Assign also takes over the unassigned state and
  // does not merely add values.
  target.SetMaxValue(9);
  target.Assign(&source);
  EXPECT_TRUE(target.OnClosePopup);  // not copied
  EXPECT_TRUE(target.ReadOnly());
  EXPECT_TRUE(target.AssignedValues()->MinValue());
  EXPECT_EQ(target.MinValue(), 5);
  EXPECT_FALSE(target.AssignedValues()->MaxValue());  // cleared, as in the source
  EXPECT_TRUE(target.LookupItemsSorted());
  ASSERT_EQ(target.LookupItems()->Count(), 2);
  EXPECT_EQ(target.LookupItems()->Strings(0), "a");
  ASSERT_EQ(target.Buttons()->Count(), 1);
  EXPECT_EQ(target.Buttons()->Items(0)->VisibleCaption(), "Open & close");
  TkcEditAlignment alignment(nullptr);
  EXPECT_THROW(target.Assign(&alignment), EConvertError);
}

TEST_F(EditModelTest, ButtonsDefaultIsExclusiveAndChangesNotify) {
  TkcCustomEditProperties p(nullptr);
  int changes = 0;
  CountChanges(p, changes);
  TkcEditButton* first = p.Buttons()->Add();
  TkcEditButton* second = p.Buttons()->Add();
  // Only one button can be the default, so marking the second has to clear the first.
  first->SetDefault(true);
  second->SetDefault(true);
  EXPECT_FALSE(first->Default());
  EXPECT_TRUE(second->Default());
  second->SetVisible(false);
  EXPECT_EQ(p.Buttons()->VisibleCount(), 1);
  // Five calls above change something: two additions, two default settings and one visibility.
  // Only a lower bound is checked, which leaves open how many notifications moving the default
  // raises.
  EXPECT_GE(changes, 4);
  EXPECT_EQ(p.GetOperationSupport(), kcEditOperationButtons);
}

TEST_F(EditModelTest, ValidationTextsHandlersAndBounds) {
  TkcCustomEditProperties plain(nullptr);
  EXPECT_EQ(plain.GetValidateErrorText(0), "Invalid input value. Use escape key to abandon changes");
  TNumberProperties number;
  EXPECT_EQ(number.GetValidateErrorText(1), "Value out of bounds");

  // The plain kind does not validate: its handler never runs.
  TFakeEdit edit;
  edit.own = &plain;
  int calls = 0;
  plain.OnValidate = [&calls](TObject*, Variant&, String&, bool&) { ++calls; };
  Variant value = String("x");
  String error;
  bool failed = false;
  plain.ValidateDisplayValue(value, error, failed, &edit);
  EXPECT_EQ(calls, 0);

  // Own handler, then the repository item's; an error without a changed text takes the
  // edit's current display value.
  TkcTextEditProperties own(nullptr), item(nullptr);
  edit.own = &own;
  edit.item = &item;
  std::vector<std::string> order;
  own.OnValidate = [&order](TObject*, Variant&, String&, bool&) { order.push_back("own"); };
  item.OnValidate = [&order](TObject*, Variant&, String&, bool& e) {
    order.push_back("item");
    e = true;
  };
  value = String("typed");
  // Both handlers run, the edit's own first; an error raised by the second is enough to fail the
  // whole validation.
  own.ValidateDisplayValue(value, error, failed, &edit);
  EXPECT_EQ(order, (std::vector<std::string>{"own", "item"}));
  EXPECT_TRUE(failed);
  EXPECT_EQ(error, "Invalid input value. Use escape key to abandon changes");
  EXPECT_EQ(VarToStr(value), "current");
  bool changedByUser = true;
  // This handler reports an error but also supplies a text, so "fixed" is kept and the edit's
  // current value is not fetched.
  item.OnValidate = [](TObject*, Variant& v, String&, bool& e) {
    v = String("fixed");
    e = true;
  };
  value = String("typed");
  own.DoValidate(value, error, failed, &edit, changedByUser);
  EXPECT_TRUE(changedByUser);
  EXPECT_EQ(VarToStr(value), "fixed");

  // Bounds: a bound set alone holds alone.
  struct Case {
    // Whether a bound is assigned is kept apart from its number, because 0 is a valid bound: a
    // minimum of 0 rejects -1, while an unassigned maximum of 0 lets 1 pass.
    bool setMin, setMax;
    double min, max, value;
    bool out;
  } cases[] = {
      {false, false, 0, 0, 123, false},  // no bounds
      {true, false, 10, 0, 5, true},    {true, false, 10, 0, 1000, false},
      {true, false, -5, 0, 1, false},  // an unassigned 0 is no upper bound
      {true, false, 0, 0, -1, true},   // "not negative" holds on its own
      {false, true, 0, 100, 101, true}, {false, true, 0, 100, -50, false},
      {true, true, 1, 10, 10, false},   {true, true, 1, 10, 0.5, true},
  };
  TFakeEdit numberEdit;
  // The host's own properties have no validation handler, so the bounds of p alone decide the
  // outcome.
  numberEdit.own = &number;
  for (const auto& c : cases) {
    // A fresh object for each case, since a bound once assigned would stay assigned for the next
    // one.
    TNumberProperties p;
    if (c.setMin) p.SetMinValue(c.min);
    if (c.setMax) p.SetMaxValue(c.max);
    Variant v = FloatToStr(c.value);
    String text;
    bool err = false;
    p.ValidateDisplayValue(v, text, err, &numberEdit);
    EXPECT_EQ(err, c.out) << c.min << ".." << c.max << " value " << c.value;
    // The error text is filled in even when the value is accepted, so callers must test the flag
    // and not the text.
    EXPECT_EQ(text, c.out ? "Value out of bounds" : "Invalid input value. Use escape key to abandon changes");
  }
}

TEST_F(EditModelTest, DisplayTexts) {
  struct Case {
    TEditCharCase charCase;
    TkcEditEchoMode echo;
    // Zero means that no character is set; the echo then falls back to an asterisk.
    char passwordChar;
    const char* value;
    const char* text;
  } cases[] = {
      {TEditCharCase::ecUpperCase, eemNormal, 0, "abc", "ABC"},
      {TEditCharCase::ecLowerCase, eemNormal, 0,
       "\xC3\x84"
       "Bc",
       "\xC3\xA4"
       "bc"},
      {TEditCharCase::ecUpperCase, eemPassword, 0, "abc", "***"},
      {TEditCharCase::ecNormal, eemPassword, '#',
       "\xC3\xA4"
       "b",
       "##"},  // one echo per character
  };
  for (const auto& c : cases) {
    TkcTextEditProperties p(nullptr);
    p.SetCharCase(c.charCase);
    p.EchoMode = c.echo;
    p.PasswordChar = c.passwordChar;
    // The display text is wide and is converted to UTF-8 for the comparison. The last case has
    // three bytes but two characters, hence two echo characters.
    EXPECT_EQ(WideToUtf8(p.GetDisplayText(Variant(String(c.value)))), c.text) << c.value;
  }

  struct NumberCase {
    Variant value;
    const char* displayFormat;
    bool grouped, focused;
    const char* text;
  } numbers[] = {
      {Variant(1234.5), ",0.00", false, false, "1,234.50"},
      {Variant(1234.5), "", false, false, "1234.5"},
      {Variant(1234567.25), "", true, true, "1,234,567.25"},
      {Variant(String("n/a")), ",0.00", false, false, "n/a"},  // no number: shown as it is
      {Null(), ",0.00", false, false, ""},
  };
  for (const auto& c : numbers) {
    TNumberProperties p;
    // An empty format in the table means that none is assigned, which leaves grouping to the
    // grouped flag.
    if (*c.displayFormat) p.SetDisplayFormat(c.displayFormat);
    p.grouped = c.grouped;
    Variant display;
    p.ConvertEditValueForDisplay(c.value, c.focused, display);
    EXPECT_EQ(VarToStr(display), c.text) << VarToStr(c.value);
  }
  TNumberProperties p;
  Variant display;
  // A boolean is neither a number nor a text here, so the conversion throws instead of showing
  // something arbitrary.
  EXPECT_THROW(p.EditValueToDisplayValue(Variant(true), display, false), EConvertError);
  EXPECT_EQ(p.GetOperationSupport(), 0x15E);
}

// The text is rewritten in place. Separators already present are dropped and the integer digits
// regrouped from the right, so "12,34" becomes "1,234"; decimals, exponent digits, signs and
// surrounding blanks keep their form.
TEST_F(EditModelTest, NormalizesNumberTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"1234567", "1,234,567"},
      {"-1234", "-1,234"},
      {" 1234567.25 ", " 1,234,567.25 "},
      {"1234E+05", "1,234E+05"},
      {"12,34", "1,234"},
      {"123", "123"},
      {"", ""},
      {"abc1234", "abc1,234"},
  };
  for (auto [in, out] : cases) {
    String text = in;
    NormalizeNumberText(text);
    EXPECT_EQ(text, out) << in;
  }
}

TEST_F(EditModelTest, LookupListsAndLocaleChanges) {
  TListProperties p;
  Variant v = String("x");
  EXPECT_FALSE(p.IsDisplayTextValid(v, true));  // empty list: every non-empty text fails
  v = String();
  EXPECT_TRUE(p.IsDisplayTextValid(v, true));
  p.LookupItems()->Add("Alpha");
  p.SetCharCase(TEditCharCase::ecUpperCase);
  v = String("alpha");
  EXPECT_TRUE(p.IsDisplayTextValid(v, true));
  // The lookup ignores case, and the value is rewritten in the character case of the properties,
  // not in the spelling of the list item.
  EXPECT_EQ(VarToStr(v), "ALPHA");

  int changes = 0;
  // Called here only to reset the counter; its handler is replaced at once by one that also
  // samples FormatChanging.
  CountChanges(p, changes);
  bool changingSeen = false;
  p.OnPropertiesChanged = [&](TObject*) {
    ++changes;
    changingSeen = p.FormatChanging();
  };
  // Reaches p through the shared format controller. FormatChanging is true only while the
  // notification runs, so it has to be read inside the handler.
  GetFormatController()->NotifyListeners();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(changingSeen);
  EXPECT_FALSE(p.FormatChanging());
}

}  // namespace

namespace {

TEST(TextEditChanges, SelectionReplacementWithMaxLength) {
  struct Case {
    const char* text;
    int selStart, selLength;
    const char* insert;
    int maxLength;
    bool editing, accepted;
    const char* result;
    // The caret ends behind the part of the insertion that was kept: start 1 plus four characters
    // gives 5, and a cut at 1 leaves it at 1.
    int caret;
  } cases[] = {
      {"", 0, 0, "abcdefgh", 5, true, true, "abcde", 5},   // a long paste keeps what fits
      {"abcde", 5, 0, "x", 5, true, false, "", 0},         // a full editor refuses at its end
      {"abcde", 1, 2, "XYZW", 5, true, true, "aXYZW", 5},  // the tail goes when the head fills it
      {"abcde", 1, 2, "", 5, true, true, "ade", 1},        // cutting is always possible
      {"ab", 1, 0, "\xC3\xA4\xC3\xB6\xC3\xBC", 4, true, true, "a\xC3\xA4\xC3\xB6\xC3\xBC", 4},  // characters, not bytes
      {"abcde", 5, 0, "xyz", 5, false, true, "abcdexyz", 8},                                    // not typing: no cut
  };
  for (const auto& c : cases) {
    TkcTextEditProperties p(nullptr);
    p.SetMaxLength(c.maxLength);
    String text;
    int caret = 0;
    EXPECT_EQ(p.ChangeSelText(c.text, c.selStart, c.selLength, c.insert, c.editing, true, text, caret), c.accepted)
        << c.text << " + " << c.insert;
    // After a refusal the output text and caret are not compared; the table holds only
    // placeholders for them.
    if (!c.accepted) continue;
    EXPECT_EQ(text, c.result) << c.text << " + " << c.insert;
    EXPECT_EQ(caret, c.caret) << c.text << " + " << c.insert;
  }
  TListProperties list;  // the whole text is replaced in list styles only when it is an item
  list.LookupItems()->Add("Beta");
  String text;
  int caret = 0;
  EXPECT_FALSE(list.ChangeSelText("", 0, 0, "x", true, true, text, caret));
  // The item is "Beta", so the match ignores case here too.
  EXPECT_TRUE(list.ChangeSelText("", 0, 0, "beta", true, true, text, caret));
}

}  // namespace
