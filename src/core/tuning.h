#pragma once

#include <QtGlobal>

// How the readers cut their input, as settings read at run time rather than fixed
// in the build: the product keeps the defaults, and a test or a fuzz target lowers
// them so that small inputs reach the chunk borders and the long-line paths.
namespace nuberan {

struct ReaderTuning {
    // Bytes a LineReader asks the file for at a time.
    qint64 chunkSize = 64 * 1024;
    // From this length on, a scenario line outside the opening is read as its start
    // and pieces, never held whole.
    qsizetype longLineKeep = 64 * 1024;
};

// The tuning every reader opened from now on uses; the defaults unless changed.
ReaderTuning& readerTuning();

} // namespace nuberan
