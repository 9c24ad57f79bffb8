#pragma once
// Docking of controls inside their parent. Controls docked at the top stack downwards from the
// parent's top edge in the order of their designed Top, those docked at the bottom upwards from
// its bottom edge, and a control docked as client takes what is left between them; each docked
// control stretches over the parent's whole width. Undocked controls keep their bounds.

class QWidget;

namespace tavik::components {

enum class TAlign { alNone, alTop, alBottom, alClient };

void SetAlign(QWidget* control, TAlign align);
TAlign AlignOf(const QWidget* control);

// Lays out the docked children of `parent`; forms call it whenever they are resized.
void AlignChildren(QWidget* parent);

} // namespace tavik::components
