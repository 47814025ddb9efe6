// SPDX-License-Identifier: GPL-2.0-or-later
// libpng, opened when the first PNG is read rather than at every start.
#pragma once

// Opens libpng for the run (once), or ends the run saying why it cannot be.
// Every libpng function the reader calls must come after it.
void OpenPngLibrary();
