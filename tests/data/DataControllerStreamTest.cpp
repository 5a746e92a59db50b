/*
 * Saves controllers to memory streams and loads them back, checking both the exact bytes and the
 * values that return. One hand-written byte table serves as the expected output of a save, the
 * input of a load and the base that the damage cases alter. StreamFixture builds the records that
 * the table describes, so the two must change together. A stream just written stands at its end,
 * so the tests set its position to 0 before loading from it.
 */
#include <gtest/gtest.h>

#include "tests/data/DataControllerTestSupport.h"
#include "tests/data/DataTestSupport.h"

namespace {

// Items 0 = Integer, 1 = String; three records, the second never received data.
struct StreamFixture : ControllerFixture {
  // Record 1 gets no SetValue call, so it is saved as the lone byte 0x01. Record 2 gets only its
  // string, so its Integer is saved as a null flag with no data after it.
  StreamFixture() : ControllerFixture({TkcIntegerValueType::Class(), TkcStringValueType::Class()}) {
    dc.BeginUpdate();
    dc.SetRecordCount(3);
    dc.SetValue(0, 0, Variant(7));
    dc.SetValue(0, 1, Variant("ab"));
    dc.SetValue(2, 1, Variant("x"));
    dc.EndUpdate();
  }
};

// Numbers take four bytes, lowest first, and texts follow their length. A 0 byte before a record
// or value means data follows; a 1 means there is none. N starts at offset 19, the first class
// name at 27, R at 68 and record 0 at 72, 94 bytes in all. The damage cases index these offsets
// directly, so a layout change must move them too.
const std::vector<std::uint8_t> kWorkedExample = {
    0x0F, 0,    0,    0,    'D',  'a', 't',  'a',  'C', 'o', 'n', 't', 'r', 'o', 'l', 'l', 'e', 'r', '1',  // header
    0x02, 0,    0,    0,                                                                                   // N
    0x13, 0,    0,    0,    'T',  'k', 'c',  'I',  'n', 't', 'e', 'g', 'e', 'r', 'V', 'a', 'l', 'u', 'e',
    'T',  'y',  'p',  'e',  0x12, 0,   0,    0,    'T', 'k', 'c', 'S', 't', 'r', 'i', 'n', 'g', 'V', 'a',
    'l',  'u',  'e',  'T',  'y',  'p', 'e',  0x03, 0,   0,   0,              // R
    0x00, 0x00, 0x07, 0,    0,    0,   0x00, 0x02, 0,   0,   0,   'a', 'b',  // record 0
    0x01,                                                                    // record 1: no buffer
    0x00, 0x01, 0x00, 0x01, 0,    0,   0,    'x',                            // record 2: Integer null
};

TEST(DataControllerStream, WritesTheDocumentedLayoutAndReadsItBack) {
  StreamFixture f;
  TMemoryStream out;
  f.dc.SaveToStream(&out);
  EXPECT_EQ(StreamBytes(out), kWorkedExample);

  ControllerFixture g({TkcIntegerValueType::Class(), TkcStringValueType::Class()});
  // Four records with other values show that a load replaces rather than merges: the count drops
  // to 3, and record 1, which held 2, reads null afterwards.
  g.Load({{Variant(1), Variant("old")},
          {Variant(2), Variant("old")},
          {Variant(3), Variant("old")},
          {Variant(4), Variant("old")}});
  auto in = MemoryStreamOf(kWorkedExample);
  g.dc.LoadFromStream(in.get());
  ASSERT_EQ(g.dc.GetRecordCount(), 3);
  EXPECT_EQ(g.dc.GetValue(0, 0).AsInteger(), 7);
  EXPECT_EQ(g.dc.GetValue(0, 1).AsString(), "ab");
  EXPECT_TRUE(g.dc.GetValue(1, 0).IsNull());
  EXPECT_TRUE(g.dc.GetValue(2, 0).IsNull());
  EXPECT_EQ(g.dc.GetValue(2, 1).AsString(), "x");
  EXPECT_EQ(g.dc.GetFilteredRecordCount(), 3);
  // An empty controller writes R = 0; loading it removes every record.
  ControllerFixture empty({TkcIntegerValueType::Class(), TkcStringValueType::Class()});
  TMemoryStream none;
  empty.dc.SaveToStream(&none);
  none.SetPosition(0);
  g.dc.LoadFromStream(&none);
  EXPECT_EQ(g.dc.GetRecordCount(), 0);
}

TEST(DataControllerStream, DamagedStreamsFailAndLeaveTheRecords) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    bool formatError;  // "Invalid stream format" rather than the read error
  } cases[] = {
      {"truncated in a record", [](auto& b) { b.resize(b.size() - 1); }, false},
      {"truncated in the header", [](auto& b) { b.resize(10); }, false},
      {"lower-case header", [](auto& b) { b[4] = 'd'; }, true},
      {"column count", [](auto& b) { b[19] = 3; }, true},
      {"class name", [](auto& b) { b[30] = 'X'; }, true},
      {"absurd record count",
       [](auto& b) {
         // R becomes 0x7FFFFFFF, or 2147483647 records, with only 22 bytes left after it. The load
         // must end in the read error.
         b[68] = 0xFF;
         b[69] = 0xFF;
         b[70] = 0xFF;
         b[71] = 0x7F;
       },
       false},
      {"negative record count", [](auto& b) { b[71] = 0x80; }, false},
      {"absurd string length",
       [](auto& b) {
         // Offsets 79 to 82 hold the length of "ab" in record 0, so the text claims far more bytes
         // than remain.
         b[79] = 0xFF;
         b[80] = 0xFF;
         b[81] = 0xFF;
         b[82] = 0x7F;
       },
       false},
      {"late record damaged", [](auto& b) { b[b.size() - 5] = 0x09; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so the shared table stays intact for the next.
    auto bytes = kWorkedExample;
    c.damage(bytes);
    StreamFixture f;
    // The stream has no data for record 1, so 42 survives only if the failed load changed nothing.
    // This matters most for the late damage, where length 1 becomes 9 after two records have
    // already been read.
    f.dc.SetValue(1, 0, Variant(42));
    auto in = MemoryStreamOf(bytes);
    try {
      f.dc.LoadFromStream(in.get());
      ADD_FAILURE() << "no error";
    } catch (const EkcInvalidDataControllerOperation& e) {
      EXPECT_TRUE(c.formatError) << e.what();
      EXPECT_STREQ(e.what(), "Invalid stream format");
    } catch (const EReadError& e) {
      EXPECT_FALSE(c.formatError);
      EXPECT_STREQ(e.what(), "Stream read error");
    }
    ASSERT_EQ(f.dc.GetRecordCount(), 3);
    EXPECT_EQ(f.dc.GetValue(0, 0).AsInteger(), 7);
    EXPECT_EQ(f.dc.GetValue(1, 0).AsInteger(), 42);
    EXPECT_EQ(f.dc.GetValue(2, 1).AsString(), "x");
  }
}

TEST(DataControllerStream, ItemOrderDecidesAndInternalFieldsStayOut) {
  StreamFixture f;
  // The hidden column has a type of its own, so counting it would turn N into 3 and add a class
  // name.
  f.dc.CreateHiddenField()->SetColumnTypeClass(TkcIntegerValueType::Class());
  TMemoryStream out;
  f.dc.SaveToStream(&out);
  EXPECT_EQ(StreamBytes(out), kWorkedExample);  // the hidden column takes no part
  // Swapped items of different types are refused; of equal types they load in the new order.
  ControllerFixture swapped({TkcStringValueType::Class(), TkcIntegerValueType::Class()});
  // The stream names Integer then String while this controller has them reversed, so the class
  // names no longer match by position.
  out.SetPosition(0);
  EXPECT_THROW(swapped.dc.LoadFromStream(&out), EkcInvalidDataControllerOperation);
}

// A BCD number keeps its decimal places through a save and a load: saving again gives the same
// bytes, for the number column and for a number in a variant column alike.
TEST(DataControllerStream, BcdNumbersKeepTheirPlaces) {
  // The samples cover trailing zeros, negatives, a zero with places and 27 digits, more than a
  // 64-bit integer or a double holds exactly.
  const char* const texts[] = {"1.5000", "96.0", "-0.10", "0.000", "12", "-7.25", "123456789012345678901234.500"};
  std::vector<std::vector<Variant>> rows;
  for (const char* t : texts) rows.push_back({VarFMTBcdCreate(StrToBcd(t)), VarFMTBcdCreate(StrToBcd(t))});
  ControllerFixture f({TkcFMTBcdValueType::Class(), TkcVariantValueType::Class()});
  f.Load(rows);
  TMemoryStream first;
  f.dc.SaveToStream(&first);
  ControllerFixture g({TkcFMTBcdValueType::Class(), TkcVariantValueType::Class()});
  first.SetPosition(0);
  g.dc.LoadFromStream(&first);
  for (std::size_t r = 0; r < std::size(texts); ++r)
    for (int item = 0; item < 2; ++item) {
      SCOPED_TRACE(std::string(texts[r]) + " in item " + std::to_string(item));
      const TBcd back = VarToBcd(g.dc.GetValue(static_cast<int>(r), item));
      EXPECT_EQ(BcdCompare(back, StrToBcd(texts[r])), 0);
      // The comparison above treats 1.5 and 1.5000 as equal, so lost places show only in the
      // scale, here 4.
      EXPECT_EQ(BcdScale(back), BcdScale(StrToBcd(texts[r])));
    }
  TMemoryStream second;
  g.dc.SaveToStream(&second);
  EXPECT_EQ(StreamBytes(second), StreamBytes(first));
}

}  // namespace
