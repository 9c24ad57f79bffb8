#include "open_preview.h"

#include <QSignalBlocker>

#include "UnitPrev.h"
#include "platform/components/application.h"

namespace tavik {

void CreatePreviewForm() {
    components::Application().CreateForm(FormPrev);
}

// The page and the range are set with the scroll bar's change event quiet: the preview always
// starts at page 1, and a file that cannot be read is reported once, by the drawing below.
void OpenPreview(const std::string& path) {
    FormPrev->FileName = path;
    {
        const QSignalBlocker quiet(FormPrev->ScrollBar1);
        FormPrev->Page = 1;
        FormPrev->ScrollBar1->SetPosition(1);
        FormPrev->SetupPages();
    }
    FormPrev->DrawPage();
    FormPrev->ShowModal();
}

} // namespace tavik
