#pragma once

namespace dravik {

// How far quitting the holders of one held file has come. `idle` is never
// stored: a file without a status has no quit in progress.
enum class HeldFileStatus { idle, quitting, stillOpen, cantQuit };

}  // namespace dravik
