// Core library: object stream save and load, pointer copies, log lines.
#include <benchmark/benchmark.h>

#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/memory/Pointer0.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

class BenchPoints : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(BenchPoints)
public:
    std::vector<double> values;

    std::int64_t getStreamingSize(const std::string& v) const override
    {
        // Four bytes for the count and eight a double on top of the base part: 1024 values add
        // 8196. save and load both check against this sum.
        return Object::getStreamingSize(v) + 4 + 8 * static_cast<std::int64_t>(values.size());
    }
    void save(VeskCore::OutStream& s) override
    {
        // Taken before the base part is written, since the expected size includes that part.
        const auto start = s.getBytesWritten();
        Object::save(s);
        s.write(static_cast<std::int32_t>(values.size()));
        s.write(static_cast<std::int32_t>(values.size()), values.data());
        s.checkSavedSize(start, BenchPoints::getStreamingSize(s.getVersion()));
    }
    void load(VeskCore::InStream& s) override
    {
        const auto start = s.getBytesRead();
        Object::load(s);
        std::int32_t n = 0;
        // The count comes from the stream, so it is held against the bytes left before anything is
        // allocated, in 64 bits so that the product cannot overflow. A refused or zero count
        // leaves values as it was.
        if (s.read(n) && n > 0 && static_cast<std::uint64_t>(n) * 8 <= s.remaining()) {
            values.resize(static_cast<std::size_t>(n));
            s.read(n, values.data());
        }
        s.checkLoadedSize(start, getClassId(), BenchPoints::getStreamingSize(s.getVersion()));
    }
};
VESK_DEFINE_CLASS_ID(BenchPoints, ".BenchPoints");
VESK_REGISTER_PERSISTENT(BenchPoints, BenchPoints)

void BM_StreamRoundTrip(benchmark::State& state)
{
    // Google Benchmark may call this function several times; the static runs the initializers on
    // the first call alone.
    static bool initialised = (VeskCore::InitTerm::executeInitializers(), true);
    (void)initialised;
    BenchPoints points;
    points.values.assign(static_cast<std::size_t>(state.range(0)), 1.5);
    for (auto _ : state) {
        VeskCore::OutStream out;
        out.insert(&points);
        std::uint64_t size = 0;
        char* bytes = nullptr;
        out.saveToBuffer(size, bytes, 2);
        std::unique_ptr<char[]> owner(bytes);
        VeskCore::InStream in;
        in.loadFromBuffer(size, bytes, 1);
        delete in.getObjectAt(0);
        benchmark::DoNotOptimize(size);
    }
    // Eight bytes a double, counted for the save and again for the load: 1024 values make 16384
    // bytes an iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 8 * 2);
}
BENCHMARK(BM_StreamRoundTrip)->Arg(1 << 10)->Arg(1 << 20);

struct Node {
    virtual ~Node() = default;
};

void BM_PointerCopy(benchmark::State& state)
{
    // Allocated ahead of the loop, which then times the copy and its destruction, not the node's
    // creation.
    VeskCore::Pointer0<Node> p(new Node);
    for (auto _ : state) {
        VeskCore::Pointer0<Node> q(p);
        benchmark::DoNotOptimize(q.get());
    }
}
BENCHMARK(BM_PointerCopy);

} // namespace
