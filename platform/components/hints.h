#pragma once
// Hints: a control's hint is its tool tip, shown only while hints are switched on for it. A
// control that has no setting of its own follows its parent, up to the form; with no setting
// anywhere, hints show.

class QWidget;

namespace tavik::components {

void SetShowHint(QWidget* control, bool show);
// Whether `control`'s hint shows, by its own setting or the nearest ancestor's.
bool HintShown(const QWidget* control);

// Installs, once, the application-wide filter that holds back hints that are switched off, and
// gives the hints the windows' Japanese face.
void InstallHintFilter();

} // namespace tavik::components
