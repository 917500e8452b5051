#pragma once

// What a screen reader hears of the window: an accessible name for every control, from its label or its
// caption (the two Remove buttons told apart), roles for the window's own control kinds (panels that expose
// their captions, pictures, step markers, bevels), and the pair list's rows read as "TButton to TBitBtn".

#include <QString>

namespace quillbox {

class TfmMain;

// Makes the accessible interfaces of the window's own control kinds known to Qt; once per program, before the
// first window is shown (more calls do nothing).
void installAccessibleControls();

// Names every control of the window that takes no name of its own from its caption.
void nameControls(TfmMain& window);

// How a pair row is read: "TButton to TBitBtn", or the source alone while it waits for its destination.
QString pairRowName(const QString& source, const QString* destination);

} // namespace quillbox
