// The game connection's two hot paths, each beside its baseline in the same run:
// - a receive buffer of 10 000 frames with 200-byte JSON bodies through the
//   frame splitter and the message parser, beside memcpy of the same bytes and
//   beside nlohmann parsing the same bodies alone (bytes/s);
// - the event bus carrying 1 000 000 events from 4 threads to the main thread,
//   beside a mutex-and-deque queue doing the same work as a caller would
//   write it by hand: the listener's handler resolved once, each event's
//   fresh argument list moved in, the handler called with it on the main
//   thread (items/s).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/event.h"
#include "net/mina_frame.h"
#include "net/mina_message.h"

namespace {

constexpr int FRAMES = 10000;
constexpr int BUS_EVENTS = 1000000;
constexpr int PRODUCERS = 4;

std::string Body(int i) {
  std::string body = R"({"e":1001,"r":0,"k":)" + std::to_string(i) + R"(,"id":)" + std::to_string(i) +
                     R"(,"p":{"name":"unit","hp":)" + std::to_string(i % 977) + R"(,"pos":[1,2,3],"pad":")";
  body.append(200 - body.size() - 3, 'x');
  return body + "\"}}";
}

struct Stream {
  Stream() {
    for (int i = 0; i < FRAMES; ++i) {
      bodies.push_back(Body(i));
      const auto frame = Mina::BuildMinaFrame(
          std::span(reinterpret_cast<const std::uint8_t*>(bodies.back().data()), bodies.back().size()));
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
  }
  std::vector<std::string> bodies;
  std::vector<std::uint8_t> bytes;
};

const Stream& TheStream() {
  static const Stream stream;
  return stream;
}

void BM_FrameSplitAndParse(benchmark::State& state) {
  const auto& stream = TheStream();
  for (auto _ : state) {
    Mina::MinaFrameSplitter splitter;
    std::int64_t sum = 0;
    splitter.Feed(stream.bytes, [&](std::span<const std::uint8_t> body, bool compressed) {
      sum += Mina::ParseServerMessage(body, compressed, Mina::DEFAULT_MAX_BODY_BYTES).index;
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.bytes.size()));
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const auto& stream = TheStream();
  std::vector<std::uint8_t> copy(stream.bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), stream.bytes.data(), stream.bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.bytes.size()));
}

void BM_JsonParseBaseline(benchmark::State& state) {
  const auto& stream = TheStream();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& body : stream.bodies) sum += nlohmann::ordered_json::parse(body).at("k").get<std::int64_t>();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.bytes.size()));
}

class CountingListener : public Mina::EventListener {
 public:
  const Mina::EventHandlerTable& EventHandlers() const override {
    static const Mina::EventHandlerTable table = Mina::EventHandlerTable().Add("onCount", &CountingListener::onCount);
    return table;
  }
  void onCount(int value) { count += value; }
  std::int64_t count = 0;
};

// Runs PRODUCERS threads that each call `fire` BUS_EVENTS / PRODUCERS times while
// the calling (main) thread runs `drain` until `delivered` reports them all.
void RunProducers(const std::function<void()>& fire, const std::function<void()>& drain,
                  const std::function<std::int64_t()>& delivered) {
  std::vector<std::thread> producers;
  for (int t = 0; t < PRODUCERS; ++t) {
    producers.emplace_back([&] {
      for (int i = 0; i < BUS_EVENTS / PRODUCERS; ++i) fire();
    });
  }
  while (delivered() < BUS_EVENTS) drain();
  for (auto& producer : producers) producer.join();
}

void BM_EventBus(benchmark::State& state) {
  Mina::Event::clear();
  CountingListener listener;
  Mina::Event::registerOut("count", listener, "onCount");
  const std::string name = "count";
  for (auto _ : state) {
    listener.count = 0;
    RunProducers([&] { Mina::Event::fireOut(name, Mina::MakeEventArgs(1)); }, [] { Mina::Event::processOutEvents(); },
                 [&] { return listener.count; });
  }
  state.SetItemsProcessed(state.iterations() * BUS_EVENTS);
  Mina::Event::clear();
}

void BM_MutexDequeBaseline(benchmark::State& state) {
  CountingListener listener;
  const Mina::EventHandler& handler = *listener.EventHandlers().Find("onCount");
  struct Call {
    const Mina::EventHandler* handler;
    Mina::EventArgListPtr args;
  };
  std::mutex lock;
  std::deque<Call> fired;
  for (auto _ : state) {
    listener.count = 0;
    RunProducers(
        [&] {
          Mina::EventArgListPtr args = Mina::MakeEventArgs(1);
          std::lock_guard guard(lock);
          fired.push_back(Call{&handler, std::move(args)});
        },
        [&] {
          std::deque<Call> doing;
          {
            std::lock_guard guard(lock);
            doing.swap(fired);
          }
          for (const Call& call : doing) (*call.handler)(listener, *call.args);
        },
        [&] { return listener.count; });
  }
  state.SetItemsProcessed(state.iterations() * BUS_EVENTS);
}

}  // namespace

BENCHMARK(BM_FrameSplitAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventBus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutexDequeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
