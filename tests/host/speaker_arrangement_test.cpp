/*
 * Exercises an effect's calls for creating, freeing, querying and copying speaker arrangements,
 * blocks that take an 8-byte header plus 112 bytes for a speaker. The fixture's tests share one
 * holder, which the calls fill, replace or empty. The speaker-copy tests work on single records,
 * and the last test overrides that copy to show that copying an arrangement goes through it
 * speaker by speaker.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "host/effect_core_ext.h"
#include "tests/support/plain_effect.h"

namespace {

// Owns a holder and releases whatever is left in it, so leak checkers see every block freed.
class ArrangementTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so effect can still be called. The holder may be null
  // by now, which freeArrangement accepts.
  ~ArrangementTest() override { effect.freeArrangement(&holder); }

  PlainExt effect{nullptr, 1, 1};
  VstSpeakerArrangement* holder = nullptr;
};

bool allZero(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST_F(ArrangementTest, NewArrangementIsZeroedWithItsCount) {
  // From the second pass on, the holder already has a block, so replacing one is covered too.
  for (VstInt32 count : {2, 0, 5}) {
    ASSERT_TRUE(effect.newArrangement(&holder, count)) << count;
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->type, 0);
    EXPECT_EQ(holder->numChannels, count);
    // The 8 bytes left out are the two fields checked above. For 2 speakers 232 - 8 = 224 bytes
    // must be zero; for none, allZero reads nothing and answers true.
    EXPECT_TRUE(allZero(arrangementSpeaker(holder, 0), arrangementBytes(count) - 8));
  }
  EXPECT_EQ(arrangementBytes(2), 232U);
  EXPECT_EQ(arrangementBytes(0), 8U);
}

TEST_F(ArrangementTest, NewArrangementRefusesCountsWithoutASize) {
  ASSERT_TRUE(effect.newArrangement(&holder, 1));
  VstSpeakerArrangement* const before = holder;
  // Two negative counts, then the largest VstInt32, which would need about 240 GB at 112 bytes a
  // speaker.
  for (VstInt32 count : {-1, -1000, 0x7FFFFFFF}) {
    EXPECT_FALSE(effect.newArrangement(&holder, count)) << count;
    EXPECT_EQ(holder, before) << "a refused count leaves the holder as it was";
  }
  EXPECT_FALSE(effect.newArrangement(nullptr, 1));
}

TEST_F(ArrangementTest, FreeArrangementAnswersTrueEveryTime) {
  EXPECT_TRUE(effect.freeArrangement(&holder)) << "empty holder";
  ASSERT_TRUE(effect.newArrangement(&holder, 3));
  EXPECT_TRUE(effect.freeArrangement(&holder));
  EXPECT_EQ(holder, nullptr);
  EXPECT_TRUE(effect.freeArrangement(&holder)) << "second release frees nothing again";
  EXPECT_TRUE(effect.freeArrangement(nullptr));
}

// The holders point at local records, so the call may only set the pointers to null and must not
// free what they pointed to.
TEST_F(ArrangementTest, GetSpeakerArrangementEmptiesBothHolders) {
  VstSpeakerArrangement input{};
  VstSpeakerArrangement output{};
  VstSpeakerArrangement* inputHolder = &input;
  VstSpeakerArrangement* outputHolder = &output;
  EXPECT_FALSE(effect.getSpeakerArrangement(&inputHolder, &outputHolder));
  EXPECT_EQ(inputHolder, nullptr);
  EXPECT_EQ(outputHolder, nullptr);

  inputHolder = &input;
  EXPECT_FALSE(effect.getSpeakerArrangement(&inputHolder, nullptr));
  EXPECT_EQ(inputHolder, nullptr) << "a null holder does not stop the other from being written";
  EXPECT_FALSE(effect.getSpeakerArrangement(nullptr, nullptr));
}

// Fills the fields from a few arguments; elevation is half of azimuth, so 30 gives 15. The name is
// copied without a length check and must fit the field with its terminator.
VstSpeakerProperties speaker(const char* name, float azimuth, VstInt32 type) {
  VstSpeakerProperties properties{};
  std::strcpy(properties.name, name);
  properties.azimuth = azimuth;
  properties.elevation = azimuth / 2;
  properties.radius = 1.0F;
  properties.reserved = -1.0F;
  properties.type = type;
  std::memset(properties.future, 0x5A, sizeof properties.future);
  return properties;
}

TEST(CopySpeakerProperties, CopiesTheNameAsTextAndEveryOtherField) {
  PlainExt effect(nullptr, 1, 1);
  VstSpeakerProperties from = speaker("L", 30.0F, 1);
  VstSpeakerProperties to{};
  // The filler makes untouched bytes visible: copying "L" writes indexes 0 and 1, so index 2 must
  // still be x.
  std::memset(to.name, 'x', sizeof to.name);
  ASSERT_TRUE(effect.copySpeakerProperties(&to, &from));
  EXPECT_STREQ(to.name, "L");
  EXPECT_EQ(to.name[2], 'x') << "bytes behind the copied terminator keep their content";
  EXPECT_EQ(to.azimuth, 30.0F);
  EXPECT_EQ(to.elevation, 15.0F);
  EXPECT_EQ(to.radius, 1.0F);
  EXPECT_EQ(to.reserved, -1.0F);
  EXPECT_EQ(to.type, 1);
  EXPECT_EQ(std::memcmp(to.future, from.future, sizeof to.future), 0);
}

TEST(CopySpeakerProperties, NullRecordsCopyNothing) {
  PlainExt effect(nullptr, 1, 1);
  VstSpeakerProperties from = speaker("R", 1.0F, 2);
  VstSpeakerProperties to = speaker("C", 2.0F, 3);
  const VstSpeakerProperties before = to;
  EXPECT_FALSE(effect.copySpeakerProperties(&to, nullptr));
  EXPECT_FALSE(effect.copySpeakerProperties(nullptr, &from));
  EXPECT_EQ(std::memcmp(&to, &before, sizeof to), 0);
}

TEST(CopySpeakerProperties, UnterminatedNameIsCutInsideTheField) {
  PlainExt effect(nullptr, 1, 1);
  VstSpeakerProperties from = speaker("", 0.0F, 0);
  // Leaves no terminator in the field. The copy keeps 63 characters, since the last of the 64
  // bytes has to hold the terminator.
  std::memset(from.name, 'n', sizeof from.name);
  VstSpeakerProperties to{};
  ASSERT_TRUE(effect.copySpeakerProperties(&to, &from));
  EXPECT_EQ(std::string(to.name), std::string(63, 'n'));
}

TEST_F(ArrangementTest, CopyArrangementReplacesTheHolderWithAFullCopy) {
  ASSERT_TRUE(effect.newArrangement(&holder, 1));  // released by the copy
  // The block's length depends on its count, so raw bytes provide it: 8 + 5 * 112 = 568. The
  // alignas gives them the alignment the cast below needs.
  alignas(VstSpeakerArrangement) std::array<unsigned char, arrangementBytes(5)> source{};
  auto* from = reinterpret_cast<VstSpeakerArrangement*>(source.data());
  from->type = 7;
  from->numChannels = 5;
  const std::array<const char*, 5> names{"L", "R", "C", "Ls", "Rs"};
  // Each speaker differs, so a mixed-up order would fail below: index 3 is Ls with azimuth 30,
  // elevation 15 and type 3.
  for (std::size_t i = 0; i < names.size(); ++i) {
    *arrangementSpeaker(from, i) = speaker(names[i], static_cast<float>(i) * 10, VstInt32(i));
  }

  ASSERT_TRUE(effect.copyArrangement(&holder, from));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->type, 7);
  ASSERT_EQ(holder->numChannels, 5);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const VstSpeakerProperties& copied = *arrangementSpeaker(holder, i);
    const VstSpeakerProperties& original = *arrangementSpeaker(from, i);
    EXPECT_STREQ(copied.name, original.name);
    EXPECT_EQ(copied.azimuth, original.azimuth);
    EXPECT_EQ(copied.elevation, original.elevation);
    EXPECT_EQ(copied.type, original.type);
    EXPECT_EQ(std::memcmp(copied.future, original.future, sizeof copied.future), 0);
  }
}

TEST_F(ArrangementTest, CopyArrangementFromNothingChangesNothing) {
  ASSERT_TRUE(effect.newArrangement(&holder, 2));
  VstSpeakerArrangement* const before = holder;
  EXPECT_FALSE(effect.copyArrangement(&holder, nullptr));
  EXPECT_EQ(holder, before);
  VstSpeakerArrangement from{};
  EXPECT_FALSE(effect.copyArrangement(nullptr, &from));
}

// A class whose speaker copy fails at one speaker: copyArrangement must stop there, answer
// false and leave the partly filled block in the holder.
class FailingSpeakerCopy : public PlainExt {
 public:
  FailingSpeakerCopy() : PlainExt(nullptr, 1, 1) {}
  bool copySpeakerProperties(VstSpeakerProperties* to,
                             VstSpeakerProperties* from) noexcept override {
    // Counts before comparing, so calls 1 and 2 reach the base class copy and call 3 fails without
    // writing.
    if (++copies == 3) return false;
    return PlainExt::copySpeakerProperties(to, from);
  }
  int copies = 0;
};

TEST(CopyArrangement, StopsAtTheFirstFailedSpeakerAndKeepsThePartialBlock) {
  FailingSpeakerCopy effect;
  alignas(VstSpeakerArrangement) std::array<unsigned char, arrangementBytes(4)> source{};
  auto* from = reinterpret_cast<VstSpeakerArrangement*>(source.data());
  from->numChannels = 4;
  for (std::size_t i = 0; i < 4; ++i) *arrangementSpeaker(from, i) = speaker("S", 1.0F, 9);

  VstSpeakerArrangement* holder = nullptr;
  EXPECT_FALSE(effect.copyArrangement(&holder, from));
  EXPECT_EQ(effect.copies, 3) << "the copy ends at the first false answer";
  ASSERT_NE(holder, nullptr);
  // Index 1 was the second call and got its 9. The third call failed at index 2, so index 3 was
  // never reached.
  EXPECT_EQ(arrangementSpeaker(holder, 1)->type, 9);
  EXPECT_EQ(arrangementSpeaker(holder, 3)->type, 0) << "speakers after the failure stay zero";
  // This test has no fixture to release the partial block for it.
  effect.freeArrangement(&holder);
}

}  // namespace
