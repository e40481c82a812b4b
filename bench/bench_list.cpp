// Deleting many elements of a named list in one frame. Each element is marked by name and, like
// an entity, takes itself out of its list when deleted and out of a second list that holds it
// (like the users of its description); the figure is the cost of the update pass per element at
// 1,000 and at 10,000 elements, which stays flat when a removal does not walk the list. The pass
// alone is timed; making and marking the elements is not.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/qv_list.h"

namespace {

struct Element : qv_scr_object {
    static const int typeID = 22;
    int TypeID() override { return typeID; }
    int Create(qv_scr_object*) { return 1; }
    void Update() {}
    void Delete() {
        list->Rem(this);
        users->Rem(this);
        qv_scr_object::Delete();
    }

    qv_list<Element>* list = nullptr;
    qv_list<qv_scr_object>* users = nullptr;
};

// Marks every `step`-th element by name, then runs the pass that destroys them.
void DeletePass(benchmark::State& state) {
    int const n = int(state.range(0));
    int const step = int(state.range(1));
    std::vector<qv_string> names;
    for (int i = 0; i < n; ++i) names.push_back(qv_string(("e" + std::to_string(i)).c_str()));
    for (auto _ : state) {
        qv_list<Element> list;
        qv_list<qv_scr_object> users;
        list.Create(nullptr);
        users.Create(nullptr);
        for (int i = 0; i < n; ++i) {
            Element* element = new Element();
            element->Name(names[i]);
            element->list = &list;
            element->users = &users;
            list.Add(element);
            users.Add(element);
        }
        for (int i = 0; i < n; i += step) list.Delete(names[i]);
        auto const start = std::chrono::steady_clock::now();
        list.Update();
        auto const end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (list.Count() != unsigned(n - (n + step - 1) / step)) state.SkipWithError("left over");
        list.DeleteAllElements();
    }
    state.counters["per_element"] = benchmark::Counter(
        double((n + step - 1) / step) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DeletePass)
    ->ArgNames({"n", "every"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({1000, 2})
    ->Args({10000, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
