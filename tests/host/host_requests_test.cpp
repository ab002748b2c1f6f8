/*
 * Drives the host request methods of EffectCoreExt against a FixtureHost that answers a chosen
 * opcode and records the calls it gets. Three tables feed the tests: kRequests pairs a call with
 * the arguments the host must see and the conversions of its answer, kRefreshes checks which
 * answers replace a stored rate or block size, and kWideAnswers covers answers beyond 32 bits. In
 * each test with a host, the FixtureHost is built first, its answer is set for the opcode, and
 * only then is the request sent. Results in the first table travel as an Answer variant, so one
 * test body can compare different return types.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "host/effect_core_ext.h"
#include "tests/support/fixture_host.h"

namespace {

// The smallest instantiable plug-in class: every host request keeps its default.
class RequestProbe final : public EffectCoreExt {
 public:
  explicit RequestProbe(audioMasterCallback callback) noexcept : EffectCoreExt(callback, 1, 4) {}
  void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) noexcept override {}
};

// A request's result as the test compares it: nothing, a truth value, an integer of either
// width, an address or a sample rate.
using Answer = std::variant<std::monostate, bool, std::int64_t, const void*, float>;

// These five helpers pick the variant alternative by name. Comparing variants looks at the
// alternative before the value, so number(0) and truth(false) are unequal: a request has to match
// in kind as well as in value.
Answer none() { return std::monostate{}; }
Answer truth(bool value) { return value; }
Answer number(std::int64_t value) { return value; }
Answer address(const void* value) { return value; }
Answer rate(float value) { return value; }

// What the host answers and what the request must make of it.
struct Reply {
  VstIntPtr hostAnswer;
  Answer result;
};
using Replies = std::vector<Reply>;

// Stand-ins for the records and buffers a request hands to the host or gets back from it. The
// requests pass them on by address only, so single bytes are enough.
char taskByte, filesByte, selectorByte, windowByte, dataByte, recordByte;
// Passed to both the vendor and the product string request; the tests compare its address and do
// not read its contents.
char vendorText[64];
const char kCanDoText[] = "sendVstEvents";

// Gives a byte's address the record type a request expects. The result is good for passing and
// comparing only: there is no such record behind it to read.
template <typename Record>
Record* standIn(char& byte) {
  return reinterpret_cast<Record*>(&byte);
}

// Objects at namespace scope are initialised in the order they are written, so these pointers have
// to stay above kRequests, which copies their values.
VstAudioFile* const kFiles = standIn<VstAudioFile>(filesByte);
VstOfflineTask* const kTask = standIn<VstOfflineTask>(taskByte);
VstFileSelect* const kSelector = standIn<VstFileSelect>(selectorByte);
void* const kWindow = &windowByte;
void* const kData = &dataByte;

// The address as the integer a callback returns; a request that answers a pointer has to turn it
// back into &recordByte. It must stay above kPointer, which copies it.
const VstIntPtr kRecordAnswer = reinterpret_cast<VstIntPtr>(&recordByte);
// A value that uses the whole width of the callback's answer.
const VstIntPtr kWideAnswer = VstIntPtr{1} << (8 * sizeof(VstIntPtr) - 2);

const Replies kRaw = {{0, number(0)}, {1234, number(1234)}, {-2, number(-2)}};
// With a 64-bit VstIntPtr the last answer is 2^62, whose low 32 bits are all zero, so a result
// that passed through an int32 would come out as 0.
const Replies kRawWide = {{0, number(0)}, {-2, number(-2)}, {kWideAnswer, number(kWideAnswer)}};
// Nonzero counts as true, so 7 and -1 give the same result as 1.
const Replies kBoolean = {{0, truth(false)}, {1, truth(true)}, {7, truth(true)}, {-1, truth(true)}};
// The same test for nonzero, but the result is an integer: 7 and -1 both become 1.
const Replies kZeroOrOne = {{0, number(0)}, {1, number(1)}, {7, number(1)}, {-1, number(1)}};
const Replies kPointer = {{0, address(nullptr)}, {kRecordAnswer, address(&recordByte)}};
const Replies kNone = {{0, none()}, {1, none()}};
// A host answer of 0 is reported as version 1, the same value as without a host; 2300 passes
// unchanged.
const Replies kVersion = {{0, number(1)}, {1, number(1)}, {2300, number(2300)}};
// Inverted compared with kBoolean: 0 means connected, and a nonzero answer means not connected. A
// host that answers 0 to opcodes it does not know therefore leaves each pin connected.
const Replies kPinConnected = {{0, truth(true)}, {1, truth(false)}, {-1, truth(false)}};
// For a request that must not reach the host, whatever the host would answer.
const Replies kNotAsked = {{1, truth(false)}};
// The update rules of these two have a table of their own below.
const Replies kSampleRate = {{48000, rate(48000.0F)}};
const Replies kBlockSize = {{512, number(512)}};

// One host request: what the host must see (arguments left out are 0, null, 0.0), how to send
// it, the host's possible answers with their conversions, and the answer without a host.
struct Request {
  // Doubles as the suffix of the test name, so it has to be unique in the table and made of
  // letters, digits or underscores. Hence the two hostOfflineRead entries end in Source and
  // Destination.
  const char* name;
  VstInt32 opcode;
  // The call's parameter order and the host's slots can differ: hostOfflineStart(kFiles, 3, 2) has
  // to arrive with value 3 and index 2, while hostSizeWindow(640, 480) arrives with index 640 and
  // value 480.
  VstInt32 index = 0;
  VstIntPtr value = 0;
  const void* ptr = nullptr;
  float opt = 0.0F;
  // Plain function pointer, filled by lambdas that capture nothing. Requests without a result use
  // the comma operator to make the call and then yield none().
  Answer (*send)(RequestProbe&) = nullptr;
  // Points at one of the shared tables above, which live as long as the program, so copies of a
  // Request stay valid.
  const Replies* replies = nullptr;
  // Matches what a fresh instance makes of a 0 answer, for example version 1, a connected pin, or
  // the default rate of 44100.
  Answer withoutHost;
  // False for a request that answers by itself; the test then demands an empty call list and
  // ignores the expected arguments.
  bool reachesHost = true;
};

// googletest finds this by argument-dependent lookup and prints the name in failures instead of
// the object's raw bytes.
void PrintTo(const Request& request, std::ostream* out) { *out << request.name; }

using P = RequestProbe&;

// clang-format off
const Request kRequests[] = {
    {.name = "setParameterAutomated", .opcode = audioMasterAutomate, .index = 4, .opt = 0.25F,
     .send = [](P p) { return p.setParameterAutomated(4, 0.25F), none(); },
     .replies = &kNone, .withoutHost = none()},
    {.name = "hostVersion", .opcode = audioMasterVersion,
     .send = [](P p) { return number(p.hostVersion()); },
     .replies = &kVersion, .withoutHost = number(1)},
    {.name = "hostCurrentId", .opcode = audioMasterCurrentId,
     .send = [](P p) { return number(p.hostCurrentId()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostIdle", .opcode = audioMasterIdle,
     .send = [](P p) { return p.hostIdle(), none(); },
     .replies = &kNone, .withoutHost = none()},
    {.name = "isInputConnected", .opcode = audioMasterPinConnected, .index = 3, .value = 0,
     .send = [](P p) { return truth(p.isInputConnected(3)); },
     .replies = &kPinConnected, .withoutHost = truth(true)},
    {.name = "isOutputConnected", .opcode = audioMasterPinConnected, .index = 5, .value = 1,
     .send = [](P p) { return truth(p.isOutputConnected(5)); },
     .replies = &kPinConnected, .withoutHost = truth(true)},
    {.name = "hostWantMidi", .opcode = audioMasterWantMidi, .value = 1,
     .send = [](P p) { return p.hostWantMidi(1), none(); },
     .replies = &kNone, .withoutHost = none()},
    {.name = "hostGetTime", .opcode = audioMasterGetTime, .value = 0x4A02,
     .send = [](P p) { return address(p.hostGetTime(0x4A02)); },
     .replies = &kPointer, .withoutHost = address(nullptr)},
    {.name = "hostTempoAt", .opcode = audioMasterTempoAt, .value = 96000,
     .send = [](P p) { return number(p.hostTempoAt(96000)); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostGetNumAutomatableParameters", .opcode = audioMasterGetNumAutomatableParameters,
     .send = [](P p) { return number(p.hostGetNumAutomatableParameters()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostGetParameterQuantization", .opcode = audioMasterGetParameterQuantization,
     .send = [](P p) { return number(p.hostGetParameterQuantization()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostIOChanged", .opcode = audioMasterIOChanged,
     .send = [](P p) { return truth(p.hostIOChanged()); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostNeedIdle", .opcode = audioMasterNeedIdle,
     .send = [](P p) { return truth(p.hostNeedIdle()); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostSizeWindow", .opcode = audioMasterSizeWindow, .index = 640, .value = 480,
     .send = [](P p) { return truth(p.hostSizeWindow(640, 480)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostGetSampleRate", .opcode = audioMasterGetSampleRate,
     .send = [](P p) { return rate(p.hostGetSampleRate()); },
     .replies = &kSampleRate, .withoutHost = rate(44100.0F)},
    {.name = "hostGetBlockSize", .opcode = audioMasterGetBlockSize,
     .send = [](P p) { return number(p.hostGetBlockSize()); },
     .replies = &kBlockSize, .withoutHost = number(1024)},
    {.name = "hostGetInputLatency", .opcode = audioMasterGetInputLatency,
     .send = [](P p) { return number(p.hostGetInputLatency()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostGetOutputLatency", .opcode = audioMasterGetOutputLatency,
     .send = [](P p) { return number(p.hostGetOutputLatency()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostGetPreviousPlug", .opcode = audioMasterGetPreviousPlug, .value = 1,
     .send = [](P p) { return address(p.hostGetPreviousPlug(1)); },
     .replies = &kPointer, .withoutHost = address(nullptr)},
    {.name = "hostGetNextPlug", .opcode = audioMasterGetNextPlug, .value = 2,
     .send = [](P p) { return address(p.hostGetNextPlug(2)); },
     .replies = &kPointer, .withoutHost = address(nullptr)},
    {.name = "hostWillReplaceOrAccumulate", .opcode = audioMasterWillReplaceOrAccumulate,
     .send = [](P p) { return number(p.hostWillReplaceOrAccumulate()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostGetCurrentProcessLevel", .opcode = audioMasterGetCurrentProcessLevel,
     .send = [](P p) { return number(p.hostGetCurrentProcessLevel()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostGetAutomationState", .opcode = audioMasterGetAutomationState,
     .send = [](P p) { return number(p.hostGetAutomationState()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostOfflineStart", .opcode = audioMasterOfflineStart, .index = 2, .value = 3,
     .ptr = kFiles,
     .send = [](P p) { return truth(p.hostOfflineStart(kFiles, 3, 2)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostOfflineReadSource", .opcode = audioMasterOfflineRead, .index = 1, .value = 2,
     .ptr = kTask,
     .send = [](P p) { return truth(p.hostOfflineRead(kTask, 2, true)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostOfflineReadDestination", .opcode = audioMasterOfflineRead, .index = 0, .value = 2,
     .ptr = kTask,
     .send = [](P p) { return truth(p.hostOfflineRead(kTask, 2, false)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostOfflineWrite", .opcode = audioMasterOfflineWrite, .value = 6, .ptr = kTask,
     .send = [](P p) { return truth(p.hostOfflineWrite(kTask, 6)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostOfflineGetCurrentPass", .opcode = audioMasterOfflineGetCurrentPass,
     .send = [](P p) { return number(p.hostOfflineGetCurrentPass()); },
     .replies = &kZeroOrOne, .withoutHost = number(0)},
    {.name = "hostOfflineGetCurrentMetaPass", .opcode = audioMasterOfflineGetCurrentMetaPass,
     .send = [](P p) { return number(p.hostOfflineGetCurrentMetaPass()); },
     .replies = &kZeroOrOne, .withoutHost = number(0)},
    {.name = "hostSetOutputSampleRate", .opcode = audioMasterSetOutputSampleRate, .opt = 96000.0F,
     .send = [](P p) { return p.hostSetOutputSampleRate(96000.0F), none(); },
     .replies = &kNone, .withoutHost = none()},
    {.name = "hostGetOutputSpeakerArrangement", .opcode = audioMasterGetOutputSpeakerArrangement,
     .send = [](P p) { return address(p.hostGetOutputSpeakerArrangement()); },
     .replies = &kPointer, .withoutHost = address(nullptr)},
    {.name = "hostGetVendorString", .opcode = audioMasterGetVendorString, .ptr = vendorText,
     .send = [](P p) { return truth(p.hostGetVendorString(vendorText)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostGetProductString", .opcode = audioMasterGetProductString, .ptr = vendorText,
     .send = [](P p) { return truth(p.hostGetProductString(vendorText)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostGetVendorVersion", .opcode = audioMasterGetVendorVersion,
     .send = [](P p) { return number(p.hostGetVendorVersion()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostVendorSpecific", .opcode = audioMasterVendorSpecific, .index = 11, .value = -12,
     .ptr = kData, .opt = 1.5F,
     .send = [](P p) { return number(p.hostVendorSpecific(11, -12, kData, 1.5F)); },
     .replies = &kRawWide, .withoutHost = number(0)},
    {.name = "hostCanDo", .opcode = audioMasterCanDo, .ptr = kCanDoText,
     .send = [](P p) { return number(p.hostCanDo(kCanDoText)); },
     .replies = &kZeroOrOne, .withoutHost = number(0)},
    {.name = "hostGetLanguage", .opcode = audioMasterGetLanguage,
     .send = [](P p) { return number(p.hostGetLanguage()); },
     .replies = &kRaw, .withoutHost = number(0)},
    {.name = "hostOpenWindow", .opcode = audioMasterOpenWindow, .ptr = kWindow,
     .send = [](P p) { return address(p.hostOpenWindow(kWindow)); },
     .replies = &kPointer, .withoutHost = address(nullptr)},
    {.name = "hostCloseWindow", .opcode = audioMasterCloseWindow, .ptr = kWindow,
     .send = [](P p) { return truth(p.hostCloseWindow(kWindow)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostGetDirectory", .opcode = audioMasterGetDirectory,
     .send = [](P p) { return address(p.hostGetDirectory()); },
     .replies = &kPointer, .withoutHost = address(nullptr)},
    {.name = "hostUpdateDisplay", .opcode = audioMasterUpdateDisplay,
     .send = [](P p) { return truth(p.hostUpdateDisplay()); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostBeginEdit", .opcode = audioMasterBeginEdit, .index = 9,
     .send = [](P p) { return truth(p.hostBeginEdit(9)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostEndEdit", .opcode = audioMasterEndEdit, .index = 9,
     .send = [](P p) { return truth(p.hostEndEdit(9)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    {.name = "hostOpenFileSelector", .opcode = audioMasterOpenFileSelector, .ptr = kSelector,
     .send = [](P p) { return truth(p.hostOpenFileSelector(kSelector)); },
     .replies = &kBoolean, .withoutHost = truth(false)},
    // With nothing to fill in the host is not asked, whatever it would have answered.
    {.name = "hostOpenFileSelectorWithoutSelector", .opcode = audioMasterOpenFileSelector,
     .send = [](P p) { return truth(p.hostOpenFileSelector(nullptr)); },
     .replies = &kNotAsked, .withoutHost = truth(false), .reachesHost = false},
    {.name = "hostGetInputSpeakerArrangement", .opcode = audioMasterGetInputSpeakerArrangement,
     .send = [](P p) { return address(p.hostGetInputSpeakerArrangement()); },
     .replies = &kPointer, .withoutHost = address(nullptr)},
};
// clang-format on

class HostRequest : public testing::TestWithParam<Request> {};

// Runs each reply against a fresh host and a fresh probe, so the call list holds this request
// alone and no value stored by an earlier reply can influence the result.
TEST_P(HostRequest, SendsItsArgumentsAndConvertsTheAnswer) {
  const Request& request = GetParam();
  for (const Reply& reply : *request.replies) {
    SCOPED_TRACE(testing::Message() << "host answers " << reply.hostAnswer);
    FixtureHost host;
    host.answer(request.opcode, reply.hostAnswer);
    // callback() is static and is given no host, so it relies on the FixtureHost created above
    // being alive during the request.
    RequestProbe probe(FixtureHost::callback());

    EXPECT_EQ(request.send(probe), reply.result);

    if (!request.reachesHost) {
      EXPECT_TRUE(host.calls().empty());
      continue;
    }
    // Stops the test here on a wrong count, since front() on an empty list is undefined. A count
    // of 1 also rules out a repeated or an additional request.
    ASSERT_EQ(host.calls().size(), 1U);
    const HostCall& call = host.calls().front();
    EXPECT_EQ(call.effect, probe.record());
    EXPECT_EQ(call.opcode, request.opcode);
    EXPECT_EQ(call.index, request.index);
    EXPECT_EQ(call.value, request.value);
    // Compared as an address: the request has to pass on the caller's pointer itself, not a copy
    // of what it points to.
    EXPECT_EQ(call.ptr, request.ptr);
    EXPECT_EQ(call.opt, request.opt);
  }
}

// Without a callback nothing can be called: a request that tried would crash here.
TEST_P(HostRequest, AnswersItsFallbackWithoutAHost) {
  RequestProbe probe(nullptr);
  EXPECT_EQ(GetParam().send(probe), GetParam().withoutHost);
}

INSTANTIATE_TEST_SUITE_P(AllRequests, HostRequest, testing::ValuesIn(kRequests),
                         [](const testing::TestParamInfo<Request>& info) {
                           return std::string(info.param.name);
                         });

// The sample rate and block size queries replace the instance's value only with a positive
// answer, and the getters answer whatever the last query left.
struct Refresh {
  const char* name;
  HostOpcode opcode;
  // Sequences matter: {48000, 0} stores 48000 on the first query, and the 0 from the second must
  // leave it in place, while {0} alone falls back on the default of 44100.
  std::vector<VstIntPtr> answers;  // one per query, in order
  // A double holds both a float sample rate and an int32 block size exactly, so one table serves
  // both kinds.
  double expected;
};

void PrintTo(const Refresh& refresh, std::ostream* out) { *out << refresh.name; }

// The expected 44100 and 1024 are the values a new instance starts with, so changing those
// defaults means changing these rows and the fallbacks in kRequests.
const Refresh kRefreshes[] = {
    {"SampleRateFromHost", audioMasterGetSampleRate, {48000}, 48000.0},
    {"SampleRateZeroKeepsDefault", audioMasterGetSampleRate, {0}, 44100.0},
    {"SampleRateNegativeKeepsDefault", audioMasterGetSampleRate, {-1}, 44100.0},
    {"SampleRateZeroKeepsLast", audioMasterGetSampleRate, {48000, 0}, 48000.0},
    {"SampleRateNegativeKeepsLast", audioMasterGetSampleRate, {48000, -1}, 48000.0},
    {"BlockSizeFromHost", audioMasterGetBlockSize, {512}, 512.0},
    {"BlockSizeNegativeKeepsDefault", audioMasterGetBlockSize, {-1}, 1024.0},
    {"BlockSizeZeroKeepsDefault", audioMasterGetBlockSize, {0}, 1024.0},
    {"BlockSizeNegativeKeepsLast", audioMasterGetBlockSize, {512, -1}, 512.0},
};

class HostRefresh : public testing::TestWithParam<Refresh> {};

TEST_P(HostRefresh, KeepsOnlyPositiveAnswers) {
  const Refresh& refresh = GetParam();
  FixtureHost host;
  // One probe serves the whole sequence, because the value kept from an earlier answer is what the
  // later ones are tested against.
  RequestProbe probe(FixtureHost::callback());
  const bool sampleRate = refresh.opcode == audioMasterGetSampleRate;
  double returned = 0.0;
  for (const VstIntPtr answer : refresh.answers) {
    host.answer(refresh.opcode, answer);
    returned = sampleRate ? double{probe.hostGetSampleRate()}
                          : static_cast<double>(probe.hostGetBlockSize());
  }
  EXPECT_EQ(returned, refresh.expected);
  // The getter shows what the instance has stored, which has to agree with what the query just
  // returned.
  const double kept =
      sampleRate ? double{probe.getSampleRate()} : static_cast<double>(probe.getBlockSize());
  EXPECT_EQ(kept, refresh.expected);
}

INSTANTIATE_TEST_SUITE_P(SampleRateAndBlockSize, HostRefresh, testing::ValuesIn(kRefreshes),
                         [](const testing::TestParamInfo<Refresh>& info) {
                           return std::string(info.param.name);
                         });

// On 64-bit targets the callback's answer is wider than the int32 that a version, sample rate
// or block size is. An answer outside that range counts as no answer: it is never cut down to one
// that would pass (2^32 to 0, 2^32 + 512 to 512, 2^31 to -2^31).
struct WideAnswer {
  const char* name;
  HostOpcode opcode;
  // int64 rather than VstIntPtr, because a constant such as 2^32 in a braced list would be a
  // narrowing error where VstIntPtr is 32 bits wide.
  std::vector<std::int64_t> answers;  // one per query, in order
  double expected;
};

void PrintTo(const WideAnswer& wide, std::ostream* out) { *out << wide.name; }

constexpr std::int64_t k2To32 = std::int64_t{1} << 32;
constexpr std::int64_t k2To31 = std::int64_t{1} << 31;

// In several rows the low 32 bits look valid: -2^32 + 2300 would be cut to 2300 and 2^32 + 48000
// to 48000. Expected are the fallbacks 1, 1024 and 44100, or the last good value where one came
// first. BlockSizeLargestInt32 is the exception: 2147483647 fits and has to be accepted.
const WideAnswer kWideAnswers[] = {
    {"Version2To32", audioMasterVersion, {k2To32}, 1.0},
    {"Version2To32Plus2300", audioMasterVersion, {k2To32 + 2300}, 1.0},
    {"Version2To31", audioMasterVersion, {k2To31}, 1.0},
    {"VersionMinus2To32Plus2300", audioMasterVersion, {-k2To32 + 2300}, 1.0},
    {"BlockSize2To32", audioMasterGetBlockSize, {k2To32}, 1024.0},
    {"BlockSize2To32Plus512", audioMasterGetBlockSize, {k2To32 + 512}, 1024.0},
    {"BlockSize2To31", audioMasterGetBlockSize, {k2To31}, 1024.0},
    {"BlockSizeMinus2To32Plus512", audioMasterGetBlockSize, {-k2To32 + 512}, 1024.0},
    {"BlockSize2To32KeepsLast", audioMasterGetBlockSize, {512, k2To32}, 512.0},
    {"BlockSizeLargestInt32", audioMasterGetBlockSize, {k2To31 - 1}, 2147483647.0},
    {"SampleRate2To32Plus48000", audioMasterGetSampleRate, {k2To32 + 48000}, 44100.0},
    {"SampleRate2To31KeepsLast", audioMasterGetSampleRate, {48000, k2To31}, 48000.0},
};

class WideHostAnswer : public testing::TestWithParam<WideAnswer> {};

TEST_P(WideHostAnswer, CountsAsNoAnswer) {
  // The function is not a template, so the branch not taken is still compiled; the explicit cast
  // to VstIntPtr below therefore has to be valid on 32-bit targets too.
  if constexpr (sizeof(VstIntPtr) < sizeof(std::int64_t)) {
    GTEST_SKIP() << "a 32-bit host cannot answer outside the int32 range";
  } else {
    const WideAnswer& wide = GetParam();
    FixtureHost host;
    RequestProbe probe(FixtureHost::callback());
    double returned = 0.0;
    for (const std::int64_t answer : wide.answers) {
      host.answer(wide.opcode, static_cast<VstIntPtr>(answer));
      switch (wide.opcode) {
        case audioMasterVersion: returned = probe.hostVersion(); break;
        case audioMasterGetSampleRate: returned = probe.hostGetSampleRate(); break;
        // Taken for the block size opcode; a row with a fourth opcode would end up here too and
        // needs a case of its own.
        default: returned = probe.hostGetBlockSize(); break;
      }
    }
    // For the rows with two answers this is the result of the out-of-range query, which has to
    // repeat the earlier good answer.
    EXPECT_EQ(returned, wide.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(SixtyFourBitTargets, WideHostAnswer, testing::ValuesIn(kWideAnswers),
                         [](const testing::TestParamInfo<WideAnswer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
