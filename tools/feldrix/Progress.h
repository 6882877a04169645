// Progress: how far the parse of a run has come (sections and articles done), for the
// progress window of the dialog and the progress line of a command-line run on a
// terminal. The document processor notes every element end; a run installs one listener
// for the time its progress is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace feldrix {

struct ProgressCounts {
    int32_t sections = 0;  // header, feature systems, catalog group systems ended
    int32_t articles = 0;  // articles ended
    int32_t maps = 0;      // article-to-catalog-group maps ended
};

using ProgressListener = std::function<void(const ProgressCounts&)>;

// Installs the listener (null: none).
void SetProgressListener(ProgressListener listener);
// Counts from zero again (a new parse).
void ResetProgress();
// Called for every element end of the parse; tells the listener when a count changed.
void NoteElementEnd(std::string_view name);
ProgressCounts CurrentProgress();

}  // namespace feldrix
