// Saving while the unit is connected first fetches the values the unit computed and the model
// has not received: they end up in the saved file's bytes, and a failed fetch changes nothing.
#include "tests/app/app_fixture.h"
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace apptest;

namespace {

using testfiles::ReadAll;

// The value the unit sends at an index of a block read (floats, so they survive as doubles).
float Value(int seed, int index) {
    return static_cast<float>(seed) + static_cast<float>(index) / 64.0f;
}

// A reply body (after the reply code): two bytes of status, then up to eight floats.
Bytes Reply(uint8_t byte1, uint8_t byte2, int seed, int first) {
    Bytes body = {byte1, byte2};
    for (int j = 0; j < 8; ++j)
        PutF32(body, 2 + 4 * static_cast<size_t>(j), Value(seed, first + j));
    return body;
}

// The doubles as the file stores them.
Bytes AsBytes(const std::vector<double>& values) {
    Bytes out(values.size() * 8);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

std::vector<double> Expected(int seed, int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Value(seed, i));
    return out;
}

bool Contains(const Bytes& file, const std::vector<double>& values) {
    const Bytes pattern = AsBytes(values);
    return std::search(file.begin(), file.end(), pattern.begin(), pattern.end()) != file.end();
}

class SetupReadBack : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Nothing to fetch but what each test asks for.
        for (InputRecord& input : Master().inputs)
            input.used = 0, input.firstSent = 1, input.secondSent = 1;
        for (auto& output : model().outputs)
            output->used = 0;
        for (auto& memory : model().bank->memories)
            memory->bandCurveMode = 2;
    }
    InputEq& Master() { return *model().sources[0]; }
    MemoryPreset& Memory(int m) { return *model().bank->memories[m]; }
    std::string File(const std::string& name) const { return home.Path() + "/" + name; }
    size_t Count(uint8_t opcode, size_t from) const {
        size_t n = 0;
        for (uint8_t op : OpcodesSince(from))
            n += op == opcode;
        return n;
    }
    // Response blocks 0 and 2 of a memory, 128 blocks of 8 values each.
    void ServeResponses(int memory) {
        for (int d : {0, 2})
            for (int k = 0; k < 128; ++k)
                reads.Set(
                    {0x96, static_cast<uint8_t>(memory << 5 | (d == 2 ? 1 : 0)), static_cast<uint8_t>(k)},
                    Reply(0, 0, 300 + 10 * memory + d, 8 * k));
    }
};

// A used input not yet sent, the unused centre input with a centre output, and a memory with
// two response blocks to fetch: the unit's values are in the file, the flags say so, and the
// next save fetches nothing.
TEST_F(SetupReadBack, FetchedValuesAreInTheSavedFile) {
    InputRecord& used = Master().inputs[0];
    used.used = 1, used.firstSent = 0, used.secondSent = 0, used.longBlockFlag = 1, used.correctionFlat = 1;
    used.flattenerOff = 1;
    InputRecord& centre = Master().inputs[4];
    centre.firstSent = 0, centre.correctionFlat = 0, centre.flattenerOff = 0;
    model().outputs[3]->used = 1;
    model().outputs[3]->positionIndex = 4;
    Master().inputs[2].firstSent = 0; // unused, not the centre: left alone
    Memory(2).bandCurveMode = 0;
    Memory(2).blockSent[0] = 0, Memory(2).blockSent[1] = 1, Memory(2).blockSent[2] = 0;

    for (int k = 0; k <= 64; ++k)
        reads.Set({0x9A, 0, static_cast<uint8_t>(k)}, Reply(0, 0, 100, 8 * k));
    reads.Set({0x9A, 4, 0}, Reply(1 << 3, 0, 0, 0)); // status 1: no curve for the centre
    Bytes points = Reply(0, 0, 0, 0);
    for (int j = 0; j < 12; ++j)
        PutF32(points, 2 + 4 * static_cast<size_t>(j), 50.0f * static_cast<float>(j + 1));
    reads.Set({0x9D, 0}, points); // input 0
    reads.Set({0x9D, 4}, {0, 1}); // input 4: state 1, no points
    for (int k = 0; k < 256; ++k)
        reads.Set({0x9C, 0, static_cast<uint8_t>(k), 0}, Reply(0, 0, 200, 8 * k));
    ServeResponses(2);

    const std::string path = File("car.vxm");
    const size_t before = RequestCount();
    ASSERT_EQ(application->SaveSetupFile(path, 1, -1), 1);
    EXPECT_EQ(Count(0x9A, before), 66u);
    EXPECT_EQ(Count(0x9D, before), 2u);
    EXPECT_EQ(Count(0x9C, before), 256u);
    EXPECT_EQ(Count(0x96, before), 256u);
    EXPECT_FALSE(application->IsBusy());

    const Bytes file = ReadAll(path);
    EXPECT_TRUE(Contains(file, Expected(100, 513)));
    EXPECT_TRUE(Contains(file, Expected(200, 2048)));
    EXPECT_TRUE(Contains(file, Expected(320, 1024)));
    EXPECT_TRUE(Contains(file, Expected(322, 1024)));
    EXPECT_EQ(used.correctionFlat, 0);
    EXPECT_EQ(used.flattenerOff, 0);
    EXPECT_DOUBLE_EQ(used.flattener1[0].frequency, 50.0);
    EXPECT_EQ(centre.correctionFlat, 1);
    EXPECT_EQ(centre.flattenerOff, 1);
    EXPECT_EQ(Master().inputs[2].firstSent, 0);
    for (const InputRecord* r : {&used, &centre})
        EXPECT_EQ(r->firstSent, 1);
    EXPECT_EQ(used.secondSent, 1);
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(Memory(2).blockSent[d], 1);

    const size_t again = RequestCount();
    ASSERT_EQ(application->SaveSetupFile(File("again.vxm"), 1, -1), 1);
    EXPECT_EQ(RequestCount(), again);
    EXPECT_EQ(ReadAll(File("again.vxm")), file);
}

// A preset fetches only its memory's blocks, no input; offline nothing is fetched.
TEST_F(SetupReadBack, PresetsAndOffline) {
    InputRecord& used = Master().inputs[0];
    used.used = 1, used.firstSent = 0;
    for (int m : {2, 5}) {
        Memory(m).bandCurveMode = 1;
        std::fill(std::begin(Memory(m).blockSent), std::end(Memory(m).blockSent), 0);
    }
    Memory(5).blockSent[1] = 1;
    ServeResponses(5);
    size_t before = RequestCount();
    ASSERT_EQ(application->SaveSetupFile(File("m5.pro"), 2, 5), 1);
    EXPECT_EQ(Count(0x96, before), 256u);
    EXPECT_EQ(Count(0x9A, before) + Count(0x9D, before) + Count(0x9C, before), 0u);
    EXPECT_TRUE(Contains(ReadAll(File("m5.pro")), Expected(350, 1024)));
    EXPECT_EQ(Memory(2).blockSent[0], 0);
    EXPECT_EQ(used.firstSent, 0);

    protocol().Disconnect(0);
    before = RequestCount();
    ASSERT_EQ(application->SaveSetupFile(File("offline.vxm"), 1, -1), 1);
    EXPECT_EQ(RequestCount(), before);
    EXPECT_EQ(used.firstSent, 0);
    EXPECT_EQ(Memory(2).blockSent[0], 0);
}

// A curve whose read breaks off with an error status, and a read that costs the link, leave
// the model's values and sent flags as they were; the file is still written.
TEST_F(SetupReadBack, FailedFetchesChangeNothing) {
    InputRecord& input = Master().inputs[1];
    input.used = 1, input.firstSent = 0, input.correctionFlat = 0;
    for (int i = 0; i < InputRecord::kCorrectionPoints; ++i)
        input.correction[i] = -1.0;
    for (int k = 0; k < 3; ++k)
        reads.Set({0x9A, 1, static_cast<uint8_t>(k)}, Reply(0, 0, 400, 8 * k));
    reads.Set({0x9A, 1, 3}, Reply(2 << 3, 0, 0, 0)); // status 2 after three good blocks
    ASSERT_EQ(application->SaveSetupFile(File("a.vxm"), 1, -1), 1);
    EXPECT_EQ(input.firstSent, 0);
    EXPECT_EQ(input.correctionFlat, 0);
    EXPECT_TRUE(std::all_of(std::begin(input.correction), std::end(input.correction),
                            [](double v) { return v == -1.0; }));
    EXPECT_TRUE(application->Named("message").empty());

    input.used = 0;
    Memory(3).bandCurveMode = 0;
    std::fill(std::begin(Memory(3).blockSent), std::end(Memory(3).blockSent), 0);
    const std::vector<double> block(Memory(3).responseBlocks[0], Memory(3).responseBlocks[0] + 1024);
    unit.SetHandler(0x96, [](const Bytes&) { return Bytes{0x5F}; }); // an error reply
    const size_t before = RequestCount();
    ASSERT_EQ(application->SaveSetupFile(File("b.vxm"), 1, -1), 1);
    EXPECT_FALSE(protocol().IsConnected());
    EXPECT_EQ(application->Named("message").size(), 1u); // the lost link, once
    EXPECT_EQ(Count(0x96, before), 1u);                  // the lost link ends the read at its first block
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(Memory(3).blockSent[d], 0);
    EXPECT_EQ(std::vector<double>(Memory(3).responseBlocks[0], Memory(3).responseBlocks[0] + 1024), block);
}

} // namespace
