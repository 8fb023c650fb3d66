// The preset sets a first start finds: the built-in sets written as files into the data folder's
// "preset" folder, where the tool window looks for its default sets first. From then on each set
// has its own file there: it is loaded from it, and a changed set is offered for saving over it,
// never into the program's folder or wherever a dialog happens to open.
#pragma once

#include <QString>

// Writes each built-in set (brushes, nibs, swatches, gradients, tones) as "default.<ext>" into
// folder, unless a file of that name is already there (the person's own set stays untouched).
// The folder is made when missing. Answers how many sets were written.
int writeDefaultPresetSets(const QString &folder);

// The folder the start-up writes them into: the profile's preset folder joined with "preset".
QString defaultPresetSetFolder();
