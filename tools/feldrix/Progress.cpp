// The progress counts of the current parse.
#include "tools/feldrix/Progress.h"

#include <utility>

namespace feldrix {

namespace {

// The counts and the listener live together in one function-local static, created on first use and
// shared by every function below.
struct State {
    ProgressCounts counts;
    ProgressListener listener;
};

State& state()
{
    static State s;
    return s;
}

}  // namespace

void SetProgressListener(ProgressListener listener) { state().listener = std::move(listener); }

void ResetProgress() { state().counts = ProgressCounts(); }

void NoteElementEnd(std::string_view name)
{
    auto& s = state();
    // Only these five element names count; any other end returns early, so the listener hears only
    // of a changed count.
    if (name == "ARTICLE")
        ++s.counts.articles;
    else if (name == "ARTICLE_TO_CATALOGGROUP_MAP")
        ++s.counts.maps;
    else if (name == "HEADER" || name == "FEATURE_SYSTEM" || name == "CATALOG_GROUP_SYSTEM")
        ++s.counts.sections;
    else
        return;
    // Skipped while no listener is installed or after SetProgressListener(nullptr).
    if (s.listener)
        s.listener(s.counts);
}

ProgressCounts CurrentProgress() { return state().counts; }

}  // namespace feldrix
