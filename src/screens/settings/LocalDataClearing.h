#pragma once

#include "screens/settings/LocalDataPanePresentation.h"

namespace dravik {

class SettingsPort;

// Runs a confirmed clear. A clear of one disk's records acts only on the
// disk its dialog named: when another disk is selected by then, nothing is
// cleared and the model's notice says so. The saved Keep choices belong to
// every disk and are always forgotten.
void confirmLocalDataClear(const LocalDataConfirmation& confirmation, SettingsPort& port);

}  // namespace dravik
