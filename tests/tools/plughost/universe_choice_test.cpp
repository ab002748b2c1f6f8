/*
 * Checks how chooseUniverse finds a parameter value whose display shows the wanted universe
 * number. A fake plug-in supplies the names and the display function, and is hosted through
 * HostedPlugin as a real one would be. The parameterised cases cover successful choices; the two
 * plain tests cover a plug-in without the parameter and a number out of its reach, where the
 * parameters must stay unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/tools/plughost/fake_plugin.h"
#include "tools/plughost/offline_host.h"
#include "tools/plughost/universe_choice.h"

namespace {

struct ChoiceCase {
  const char* what;
  const char* name;  // of the fourth parameter, the universe
  int universes;     // value v shows 1 + round(v * (universes - 1)), or of v * v when squared
  bool squared;
  unsigned wanted;
  float value;  // chosen
};

class UniverseChoices : public testing::TestWithParam<ChoiceCase> {
 protected:
  void SetUp() override {
    configureOfflineHost({});
    const ChoiceCase& c = GetParam();
    // The wanted parameter sits last, at index 3, so taking the first one by default would fail.
    fake.names = {"a", "b", "c", c.name};
    const int last = c.universes - 1;
    fake.display = [last, squared = c.squared](VstInt32 index, float value) {
      const float along = squared ? value * value : value;
      // With 64 universes, the value 1/63 shows 1 + round(1) = 2. The other parameters show "x",
      // which is no number.
      return index == 3 ? std::to_string(1 + std::lround(along * static_cast<float>(last)))
                        : std::string("x");
    };
    std::string error;
    plugin = HostedPlugin::create(FakePlugin::entry(), "fake", error);
    ASSERT_TRUE(plugin) << error;
  }

  FakePlugin fake;
  // Declared after fake, so it is destroyed first, while the fake it was created from still
  // exists.
  HostedPlugin plugin;
};

TEST_P(UniverseChoices, SetTheParameterToAValueThatShowsTheUniverse) {
  const ChoiceCase& c = GetParam();
  Failure failure;
  const std::optional<UniverseChoice> choice = chooseUniverse(plugin, c.wanted, "fake", failure);
  ASSERT_TRUE(choice) << c.what << ": " << failure.message;
  EXPECT_EQ(choice->index, 3);
  // The choice must have been applied to the plug-in, not merely returned.
  EXPECT_EQ(fake.parameters[3], choice->value);
  EXPECT_EQ(fake.display(3, choice->value), std::to_string(c.wanted)) << c.what;
  EXPECT_EQ(choice->value, c.value) << c.what;
}

// On an even display the value is (wanted - 1) / (universes - 1), so universe 7 of 16 gives 6/15.
// With the squared display that guess fails: 1/63 squared, times 63, rounds to 0 and shows 1. The
// expected value is then halfway between 92/1024 and 158/1024, which is 125/1024.
INSTANTIATE_TEST_SUITE_P(
    Plughost, UniverseChoices,
    testing::Values(ChoiceCase{"a display that runs evenly", "Universe", 64, false, 2,
                               1.0F / 63.0F},
                    ChoiceCase{"its last number", "Universe", 64, false, 64, 1.0F},
                    ChoiceCase{"its first number", "Universe", 64, false, 1, 0.0F},
                    ChoiceCase{"fewer universes", "Universe", 16, false, 7, 6.0F / 15.0F},
                    ChoiceCase{"a name with blanks in other letters' case", "  universe ", 64,
                               false, 3, 2.0F / 63.0F},
                    // Else the middle of the values that show 2, off the edges where rounding
                    // decides: (0.5/63)^0.5 to (1.5/63)^0.5 in 1024ths, 92/1024 to 158/1024.
                    ChoiceCase{"a display that does not run evenly", "Universe", 64, true, 2,
                               250.0F / 2048.0F}));

TEST(UniverseChoice, APlugInWithoutAUniverseParameterIsAUsageError) {
  configureOfflineHost({});
  FakePlugin fake;
  std::string error;
  const HostedPlugin plugin = HostedPlugin::create(FakePlugin::entry(), "fake", error);
  Failure failure;
  EXPECT_FALSE(chooseUniverse(plugin, 2, "fake", failure));
  EXPECT_EQ(failure.exitCode, 2);
  EXPECT_EQ(failure.message, "--universe 2: fake has no parameter named Universe");
  // These are the fake's starting values; a refusal changes none of them.
  EXPECT_EQ(fake.parameters, (std::vector<float>{0.25F, 0.5F, 0.75F, 1.0F}));
}

TEST(UniverseChoice, AUniverseNoValueShowsIsRefusedAndTheParameterLeftAsItWas) {
  configureOfflineHost({});
  FakePlugin fake;
  fake.names = {"a", "b", "c", "Universe"};
  // The display runs from 1 at value 0 to 16 at value 1, so 20 is out of reach.
  fake.display = [](VstInt32, float value) { return std::to_string(1 + std::lround(value * 15)); };
  std::string error;
  const HostedPlugin plugin = HostedPlugin::create(FakePlugin::entry(), "fake", error);
  Failure failure;
  EXPECT_FALSE(chooseUniverse(plugin, 20, "fake", failure));
  EXPECT_EQ(failure.exitCode, 2);
  // The message counts parameters from one, so index 3 is called number 4.
  EXPECT_EQ(failure.message,
            "--universe 20: no value of fake's parameter Universe (number 4) shows 20; its values "
            "show 1 to 16");
  EXPECT_EQ(fake.parameters[3], 1.0F);
}

}  // namespace
