#pragma once

// What the window benchmarks share: the main thread's CPU time, and running
// the toolkit until a list painted rows. The toolkit paints in the display's
// frame cycle, not inside Update(), so a step is timed by the CPU it costs
// rather than by the wall clock, which would count the waits for the next
// frame.

#include <wx/evtloop.h>
#include <wx/string.h>

#include <chrono>
#include <ctime>
#include <functional>

namespace pvbench {

inline double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double CpuSeconds(const std::function<void()>& step) {
    const double start = CpuSeconds();
    step();
    return CpuSeconds() - start;
}

// Runs the toolkit until `asked` (a count of rows the list was asked the
// text of) grows; gives up after two seconds, which the caller's count shows.
template <class List>
void PaintRows(List* list, const long& asked) {
    const long before = asked;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    list->Update();
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    while (asked == before && std::chrono::steady_clock::now() < deadline) {
        loop.DispatchTimeout(100);
    }
}

// A virtual list of type `List` that counts the rows it is asked the text of.
template <class List>
class RowCounting : public List {
public:
    using List::List;
    wxString OnGetItemText(long item, long column) const override {
        asked += column == 0 ? 1 : 0;
        return List::OnGetItemText(item, column);
    }
    mutable long asked = 0;
};

}  // namespace pvbench
