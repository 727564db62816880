#pragma once

#include "cleanup/CleanupJournal.h"

namespace dravik {

// Settles a cleanup journal left by a run that was cut off while it moved
// one item: the item the journal names as about to move is looked for where
// it would be. Found in the Trash under its recorded name, with a record
// that names its original path and the identity the journal took, it joins
// the receipt as moved; found in its place, it stays not moved; found in
// neither, its row says so. The Trash record claimed for it and left without
// its item is removed (a record of another original path is left alone), and
// old build copies still gathered inside their build folder go back where
// they came from. Returns the journal without its pending item; every other
// journal comes back unchanged.
//
// Touches the disk; runs once per journal found at start-up, on any thread,
// while no cleanup runs. Doing it twice is harmless.
CleanupJournal settleCutOffMove(CleanupJournal journal);

}  // namespace dravik
