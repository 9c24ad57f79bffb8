/*
 * Builds the preview dialog's controls and ties the scroll bar, the page image and the file
 * together. SetupPages sizes the scroll bar from the file. Every page change goes through
 * DrawPage, which reads the page's block into PageBuf, draws it, names the page for screen readers
 * and refreshes the text lines. ShownPage describes the current page from Page, FileSize, FileName
 * and the bytes read; drawing, naming and the text lines all share that view.
 */
#include "UnitPrev.h"

#include <algorithm>
#include <climits>
#include <span>

#include <QWheelEvent>

#include "page_drawing.h"
#include "page_text.h"
#include "platform/components/fonts.h"
#include "platform/runtime/file_ops.h"

namespace tavik {

TFormPrev* FormPrev = nullptr;

namespace {

using components::TFormBorderStyle;
using preview::kBytesPerPage;

constexpr int kPxClientWidth = 448;
constexpr int kPxClientHeight = 399;
constexpr int kPxLeft = 45;
constexpr int kPxTop = 27;
constexpr int kPxScrollBarLeft = 432;
constexpr int kPxScrollBarWidth = 16;
constexpr int kPxScrollBarHeight = 203;
constexpr int kLargeChangePages = 16;

// Pages beyond the scroll bar's integer range (files of a terabyte and more) cannot be reached.
int PageCount(std::int64_t bFileSize) {
    // A 1024-byte file gives 1024 / 512 + 1 = 3 pages, the last of them empty; a 100-byte file
    // gives 1 page.
    return static_cast<int>(std::min<std::int64_t>(bFileSize / kBytesPerPage + 1, INT_MAX));
}

} // namespace

TFormPrev::TFormPrev() {
    SetCaption(QStringLiteral("FormPrev"));
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetClientSize(kPxClientWidth, kPxClientHeight);
    SetLeftTop(kPxLeft, kPxTop);
    SetColor(Qt::white);
    setFont(components::JapaneseFont(12));
    OnClick = components::Bind(this, &TFormPrev::FormClick);
    CloseOnKeys({QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::Key_Return),
                 QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)});

    Image1 = new components::TImage(this);
    Image1->OnClick = components::Bind(this, &TFormPrev::FormClick);
    // The filter lets eventFilter turn wheel events over the image into scroll-bar steps.
    Image1->installEventFilter(this);
    Image1->OnRatioChange = [this](components::TObject* /*Sender*/) {
        // A hidden form is not redrawn; OpenPreview calls DrawPage again before showing it.
        if (isVisible()) {
            DrawPage();
        }
    };
    // Both callbacks read the current page each time they are called, so the screen reader follows
    // page changes with no further wiring.
    Image1->SetTextLines([this] { return preview::PageTextLines(ShownPage()); },
                         [this](int line) { return preview::PageTextLineRect(line, width()); });

    ScrollBar1 = new components::TScrollBar(this);
    components::SetBounds(ScrollBar1, kPxScrollBarLeft, 0, kPxScrollBarWidth, kPxScrollBarHeight);
    // The scroll bar counts from 1, like Page, so its position is the page number itself.
    ScrollBar1->SetMin(1);
    ScrollBar1->SetPosition(1);
    ScrollBar1->SetLargeChange(kLargeChangePages);
    ScrollBar1->SetSmallChange(1);
    ScrollBar1->OnChange = components::Bind(this, &TFormPrev::ScrollBar1Change);

    DoCreate();
}

void TFormPrev::SetupPages() {
    if (const auto size = rtl::FindFileSize(FileName)) {
        FileSize = *size;
    }
    // When no size is found, the range is computed from the previous FileSize.
    ScrollBar1->SetMax(PageCount(FileSize));
}

void TFormPrev::DrawPage() {
    ReadPage();
    preview::DrawPageView(Image1->Canvas(), ShownPage());
    NamePage();
    Image1->TextLinesChanged();
}

preview::PageView TFormPrev::ShownPage() const {
    // Only the bytes actually read are shown, so the last page of a file may hold fewer than 512
    // bytes.
    return {(Page - 1) * kBytesPerPage, FileSize, rtl::NamePart(FileName),
            std::span(PageBuf).first(static_cast<std::size_t>(PageBytes))};
}

void TFormPrev::NamePage() {
    ScrollBar1->setAccessibleName(
        QStringLiteral("page %1 of %2").arg(Page).arg(PageCount(FileSize)));
    Image1->setAccessibleName(preview::PageHeader(ShownPage()));
}

void TFormPrev::ReadPage() {
    // Open stays outside the try: when it throws, there is no open file to abandon.
    PageFile.Open(FileName, rtl::FileAccess::Read);
    try {
        PageFile.Seek((Page - 1) * kBytesPerPage);
        // A read at the end of the file that falls short of a full block leaves PageBytes below
        // the block size.
        PageBytes = static_cast<int>(PageFile.ReadBlock(PageBuf));
        PageFile.Close();
    } catch (...) {
        PageFile.Abandon();
        throw;
    }
}

void TFormPrev::ScrollBar1Change(components::TObject* /*Sender*/) {
    // Any error from DrawPage propagates out of this handler, and the repaint is skipped.
    Page = ScrollBar1->Position();
    DrawPage();
    repaint();
}

void TFormPrev::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    ScrollBar1->setFocus();
}

bool TFormPrev::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::Wheel) {
        ScrollBar1->Wheel(static_cast<QWheelEvent*>(event));
        // The event is consumed, so the image does not also handle the wheel itself.
        return true;
    }
    return TForm::eventFilter(watched, event);
}

void TFormPrev::FormClick(components::TObject* /*Sender*/) {
    Close();
}

} // namespace tavik
