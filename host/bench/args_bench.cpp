// Benchmark of reading a command's argument text with many keys: the ordered
// JSON type's own parser (each new key looked up among the earlier ones) next
// to the argument reader the dispatcher uses. Run by hand
// (scripts/bench-args.sh); prints milliseconds per parse.
//
//   args_bench [keys]   keys in the one argument object (default 100,000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dispatch/args.hpp"

using corvilex::host::dispatch::ArgumentLimits;
using corvilex::host::dispatch::Arguments;
using corvilex::host::dispatch::Json;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// {"k0":0,"k1":1,...}: the shape of a typed array the page sent by mistake.
std::string many_keys(std::size_t keys) {
  std::string text = "{";
  for (std::size_t i = 0; i < keys; ++i) {
    if (i > 0) text += ',';
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i % 256);
  }
  text += '}';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t keys = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
  const std::string text = many_keys(keys);
  std::printf("argument object with %zu keys, %zu bytes\n", keys, text.size());

  {
    const auto start = Clock::now();
    const Json parsed = Json::parse(text);
    std::printf("before (ordered JSON parse):        %10.1f ms (%zu keys)\n", ms_since(start), parsed.size());
  }
  {
    ArgumentLimits unbounded;
    unbounded.max_keys_per_object = keys + 1;
    const auto start = Clock::now();
    auto parsed = Arguments::parse(text, unbounded);
    std::printf("after (argument reader, all keys):  %10.1f ms (%s)\n", ms_since(start), parsed ? "read" : "refused");
  }
  {
    const auto start = Clock::now();
    auto parsed = Arguments::parse(text);
    std::printf("after (argument reader, dispatcher's bounds): %.1f ms (%s)\n", ms_since(start),
                parsed ? "read" : parsed.error().c_str());
  }
  return 0;
}
